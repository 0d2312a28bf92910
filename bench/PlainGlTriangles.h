// The plain OpenGL program the game's frame rate is compared with: no engine, a window and an
// OpenGL 2.1 context of its own made through SDL2, one texture, one small GLSL program (texture
// times a directional light), and a rolling textured height field in perspective that fills the
// 800 x 600 picture as the game's terrain does. A frame clears colour and depth, draws a given
// number of triangles in a given number of draw calls and presents. Optionally a frame first lays
// extra picture-wide layers (the same texture and light, without depth writes, as a sky would be)
// over a given number of pixels, so that it shades as many pixels as a frame of the game.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "PlainGl.h"

class PlainGlTriangles {
public:
    PlainGlTriangles() = default;
    ~PlainGlTriangles() {
        if (window_.HasContext()) {
            window_.MakeCurrent();
            glDeleteBuffers(2, buffers_);
            glDeleteTextures(1, &texture_);
            glDeleteProgram(program_);
        }
    }

    // Opens the window and uploads a height field of at least `triangles` triangles; false (with a
    // line on stderr) when there is no display or no usable context.
    bool Open(int width, int height, uint32_t triangles) {
        if (!window_.Open("plain OpenGL", "plain", width, height, false)) return false;
        width_ = width;
        height_ = height;
        return MakeProgram() && MakeTexture() && MakeField(triangles);
    }

    // One frame: clear, `extraPixels` pixels of layers, `triangles` triangles in `calls` draws (at
    // least one), present, finish. With a query, the pixels shaded are counted into it.
    void Frame(uint32_t triangles, uint32_t calls, float time, double extraPixels = 0.0, GLuint samples = 0) {
        window_.MakeCurrent();
        glViewport(0, 0, width_, height_);
        glClearColor(0.55f, 0.65f, 0.8f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (samples != 0) glBeginQuery(GL_SAMPLES_PASSED, samples);
        glUseProgram(program_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        if (extraPixels > 0.0) Layers(extraPixels);
        glEnable(GL_DEPTH_TEST);
        // The eye drifts over the field, so the picture changes as a flight's does.
        float eye[16];
        Perspective(time, eye);
        glUniformMatrix4fv(viewLocation_, 1, GL_FALSE, eye);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(0));
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(12));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(24));
        if (triangles > fieldTriangles_) triangles = fieldTriangles_;
        if (calls == 0) calls = 1;
        uint32_t done = 0;
        for (uint32_t c = 0; c < calls; ++c) {
            uint32_t next = static_cast<uint32_t>(static_cast<uint64_t>(triangles) * (c + 1) / calls);
            if (next > done) {
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>((next - done) * 3), GL_UNSIGNED_INT,
                               reinterpret_cast<const void*>(static_cast<uintptr_t>(done) * 3 * sizeof(uint32_t)));
            }
            done = next;
        }
        if (samples != 0) glEndQuery(GL_SAMPLES_PASSED);
        window_.Swap();
        glFinish();
    }

private:
    struct Vertex {
        float x, y, z;
        float nx, ny, nz;
        float u, v;
    };

    // Whole-picture quads, the last one cut to the rows that make up the count, in clip space at
    // the far end of the depth range: depth tested, never written, so the field draws over them.
    void Layers(double pixels) {
        static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        glUniformMatrix4fv(viewLocation_, 1, GL_FALSE, identity);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        const double picture = static_cast<double>(width_) * height_;
        for (double left = pixels; left > 0.5; left -= picture) {
            const float top = -1.0f + 2.0f * static_cast<float>(std::min(1.0, left / picture));
            const Vertex quad[4] = {{-1, -1, 0.999f, 0, 1, 0, 0, 0},
                                    {1, -1, 0.999f, 0, 1, 0, 4, 0},
                                    {-1, top, 0.999f, 0, 1, 0, 0, 3},
                                    {1, top, 0.999f, 0, 1, 0, 4, 3}};
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), &quad[0].x);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), &quad[0].nx);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), &quad[0].u);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glDepthMask(GL_TRUE);
    }

    static bool Fail(const char* what, const char* detail) { return plain_gl::Fail("plain OpenGL", what, detail); }

    bool MakeProgram() {
        static const char* vertexSource =
            "#version 120\n"
            "uniform mat4 view;\n"
            "attribute vec3 position;\n"
            "attribute vec3 normal;\n"
            "attribute vec2 uv;\n"
            "varying vec2 texCoord;\n"
            "varying float light;\n"
            "void main() {\n"
            "  gl_Position = view * vec4(position, 1.0);\n"
            "  texCoord = uv;\n"
            "  light = 0.35 + 0.65 * max(dot(normal, normalize(vec3(0.4, 0.8, 0.3))), 0.0);\n"
            "}\n";
        static const char* pixelSource =
            "#version 120\n"
            "uniform sampler2D picture;\n"
            "varying vec2 texCoord;\n"
            "varying float light;\n"
            "void main() { gl_FragColor = texture2D(picture, texCoord) * light; }\n";
        static const char* const attributes[] = {"position", "normal", "uv"};
        program_ = plain_gl::LinkProgram("plain OpenGL", vertexSource, pixelSource, attributes, 3);
        if (program_ == 0) return false;
        glUseProgram(program_);
        glUniform1i(glGetUniformLocation(program_, "picture"), 0);
        viewLocation_ = glGetUniformLocation(program_, "view");
        return true;
    }

    // A 256 x 256 mip-mapped grass-and-rock pattern, sampled as the game samples its terrain.
    bool MakeTexture() {
        constexpr int kSize = 256;
        std::vector<uint32_t> pixels(kSize * kSize);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                uint32_t noise = static_cast<uint32_t>(x * 7919 + y * 104729) * 2654435761u >> 24;
                uint32_t g = 90 + noise % 60;
                pixels[static_cast<size_t>(y * kSize + x)] = 0xFF000000u | (g / 2 << 16) | (g << 8) | (g / 3);
            }
        }
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        return glGetError() == GL_NO_ERROR || Fail("texture", "upload failed");
    }

    // A square grid of cells, two triangles each, 800 units across whatever the count, with
    // gentle hills.
    bool MakeField(uint32_t triangles) {
        int cells = 2;
        while (2u * static_cast<uint32_t>(cells) * static_cast<uint32_t>(cells) < triangles) ++cells;
        const int n = cells + 1;
        std::vector<Vertex> vertices;
        vertices.reserve(static_cast<size_t>(n) * n);
        auto heightAt = [](float x, float z) { return 6.0f * std::sin(x * 0.05f) * std::cos(z * 0.04f); };
        const float spacing = 800.0f / static_cast<float>(cells);
        const float half = 400.0f;
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                float x = static_cast<float>(i) * spacing - half;
                float z = static_cast<float>(j) * spacing - half;
                float dx = heightAt(x + 1.0f, z) - heightAt(x - 1.0f, z);
                float dz = heightAt(x, z + 1.0f) - heightAt(x, z - 1.0f);
                float length = std::sqrt(dx * dx + 4.0f + dz * dz);
                vertices.push_back({x, heightAt(x, z), z, -dx / length, 2.0f / length, -dz / length,
                                    static_cast<float>(i) * 0.25f, static_cast<float>(j) * 0.25f});
            }
        }
        // Rows nearest the eye first, so the first triangles of the field are the ones in view.
        std::vector<uint32_t> indices;
        indices.reserve(static_cast<size_t>(cells) * cells * 6);
        for (int j = 0; j < cells; ++j) {
            for (int i = 0; i < cells; ++i) {
                uint32_t a = static_cast<uint32_t>(j * n + i);
                uint32_t b = a + 1;
                uint32_t c = a + static_cast<uint32_t>(n);
                uint32_t d = c + 1;
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        }
        fieldTriangles_ = static_cast<uint32_t>(indices.size() / 3);
        fieldHalf_ = half;
        glGenBuffers(2, buffers_);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
        return glGetError() == GL_NO_ERROR || Fail("buffers", "upload failed");
    }

    // Projection times view, column-major: an eye above the near edge of the field, looking along
    // +z and down, so the whole picture is covered by the field.
    void Perspective(float time, float* out) const {
        const float aspect = static_cast<float>(width_) / static_cast<float>(height_);
        const float f = 1.0f / std::tan(0.5f * 1.0f);
        const float nearZ = 1.0f;
        const float farZ = 4.0f * fieldHalf_ + 100.0f;
        const float eyeX = 8.0f * std::sin(time * 0.3f);
        const float eyeY = 40.0f;
        const float eyeZ = -fieldHalf_ + 10.0f + std::fmod(time * 5.0f, 20.0f);
        const float pitch = 0.6f;  // radians down: the top of the picture still shows ground
        const float c = std::cos(pitch), s = std::sin(pitch);
        // View: translate by -eye, then pitch down about x (forward +z maps to -z in view space).
        float view[16] = {1, 0, 0, 0, 0, c, s, 0, 0, s, -c, 0, 0, 0, 0, 1};
        const float t[3] = {-eyeX, -eyeY, -eyeZ};
        for (int r = 0; r < 3; ++r) view[12 + r] = view[r] * t[0] + view[4 + r] * t[1] + view[8 + r] * t[2];
        float projection[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (farZ + nearZ) / (nearZ - farZ), -1,
                                0, 0, 2.0f * farZ * nearZ / (nearZ - farZ), 0};
        for (int col = 0; col < 4; ++col) {
            for (int row = 0; row < 4; ++row) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k) sum += projection[k * 4 + row] * view[col * 4 + k];
                out[col * 4 + row] = sum;
            }
        }
    }

    plain_gl::Window window_;
    int width_ = 0;
    int height_ = 0;
    GLuint program_ = 0;
    GLint viewLocation_ = -1;
    GLuint texture_ = 0;
    GLuint buffers_[2] = {};
    uint32_t fieldTriangles_ = 0;
    float fieldHalf_ = 0.0f;
};
