// What the benchmarks' plain OpenGL programs share: a window with an OpenGL 2.1 context of its own
// made through SDL2, and GLSL programs built from source. Failures print "who: what: detail".
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <cstdio>

namespace plain_gl {

// Prints the failure on stderr; false, so that a caller can return it.
inline bool Fail(const char* who, const char* what, const char* detail) {
    std::fprintf(stderr, "%s: %s: %s\n", who, what, detail);
    return false;
}

// A width x height window with a double-buffered context of its own (24-bit depth, and an 8-bit
// stencil when asked), made current and without waiting for the display's refresh. Closes both
// when it goes.
class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window() {
        if (context_ != nullptr) SDL_GL_DeleteContext(context_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
    }

    bool Open(const char* who, const char* title, int width, int height, bool stencil) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(who, "no video", SDL_GetError());
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        if (stencil) SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL);
        if (window_ == nullptr) return Fail(who, "no window", SDL_GetError());
        context_ = SDL_GL_CreateContext(window_);
        if (context_ == nullptr) return Fail(who, "no context", SDL_GetError());
        MakeCurrent();
        SDL_GL_SetSwapInterval(0);
        return true;
    }

    bool HasContext() const { return context_ != nullptr; }
    void MakeCurrent() const { SDL_GL_MakeCurrent(window_, context_); }
    void Swap() const { SDL_GL_SwapWindow(window_); }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

// A compiled shader, or 0 with its log and source on stderr.
inline GLuint CompileShader(const char* who, GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "%s: compile: %s\n%s", who, log, source);
    glDeleteShader(shader);
    return 0;
}

// The program of the two sources, vertex attribute i bound to attributes[i]; 0 (with a line on
// stderr) when a source does not compile or the program does not link.
inline GLuint LinkProgram(const char* who, const char* vertex, const char* pixel, const char* const* attributes,
                          GLuint attributeCount) {
    const GLuint shaders[2] = {CompileShader(who, GL_VERTEX_SHADER, vertex),
                               CompileShader(who, GL_FRAGMENT_SHADER, pixel)};
    GLuint program = 0;
    if (shaders[0] != 0 && shaders[1] != 0) {
        program = glCreateProgram();
        glAttachShader(program, shaders[0]);
        glAttachShader(program, shaders[1]);
        for (GLuint i = 0; i < attributeCount; ++i) glBindAttribLocation(program, i, attributes[i]);
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            Fail(who, "link", "the program did not link");
            glDeleteProgram(program);
            program = 0;
        }
    }
    glDeleteShader(shaders[0]);
    glDeleteShader(shaders[1]);
    return program;
}

}  // namespace plain_gl
