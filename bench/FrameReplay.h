// A plain OpenGL program drawing the game's captured frames (FrameCapture.h) again: a window and a
// context of its own, the same vertices, indices, textures (formats, mip chains, sampler
// settings), states and draw order into a picture of the same format, then the same brightness
// pass into the window. Each draw gets a small GLSL program written for exactly what it computes
// (a texture times the lit vertex colour, a detail texture at twice its brightness, a sprite's
// texture times its colour), so the replay does the game's pixel work with nothing of the engine.
#pragma once

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "FrameCapture.h"
#include "PlainGl.h"

// gcc 12 warns wrongly about overlapping copies in `"text" + std::string` (its bug 105329).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

// Replays captured frames through a private OpenGL window: Open uploads every texture, builds the
// single offscreen picture (a colour texture plus a depth-stencil buffer in one framebuffer) and
// turns each captured draw into a Prepared record of program, vertex array, textures, samplers and
// uniform values. Draw then walks a frame's recorded order of clears and draws, binding the window
// or the offscreen framebuffer for each step and changing only the raster states that differ from
// the draw before. Programs and samplers are cached by their source text and settings, so draws
// with identical needs share one GL object. The bound framebuffer, program, textures and samplers
// are tracked in members to skip repeated binds. Open must succeed before Draw is called, and the
// capture given to Open must outlive the object, because frames keep pointers into it.
class FrameReplay {
public:
    // Opens the window and uploads every captured frame; false (with a line on stderr) when there
    // is no display or no usable context.
    bool Open(const frame_capture::Capture& capture, int width, int height) {
        // The window's context must exist before any of the GL calls below, so it is opened first
        // and everything after runs in it.
        if (!window_.Open("frame replay", "replay", width, height, true)) return false;
        // MakeTarget and BindTarget have room for a single offscreen picture, so a capture with
        // more is rejected before anything is uploaded.
        if (capture.targets.size() > 1) return Fail("targets", "the frames draw into more than one picture");
        // Textures are uploaded before any draw is prepared, because Prepare turns a draw's
        // texture index into textures_[index]; this vector's order must therefore match
        // capture.textures.
        for (const frame_capture::Texture& t : capture.textures) textures_.push_back(Upload(t));
        // Also runs before Prepare, since the Present draw samples targetTexture_; with no targets
        // that texture stays 0.
        if (!MakeTarget(capture)) return false;
        for (const frame_capture::Frame& f : capture.frames) {
            frames_.emplace_back();
            Frame& frame = frames_.back();
            // A pointer into the caller's capture that every Draw reads again, so the capture must
            // stay alive as long as this object.
            frame.source = &f;
            for (const frame_capture::Draw& d : f.draws) {
                // frame.draws[i] is built from f.draws[i], so Draw can use the same index i for
                // both lists.
                frame.draws.push_back(Prepare(d));
                // A draw counts once, even when the capture marks it and the generated program
                // also falls short.
                if (!d.unsupported.empty() || !frame.draws.back().faithful) ++unsupported_;
            }
        }
        // Checks the pending GL error flag once, after all uploads, links and buffer set-up; any
        // error makes Open fail.
        return glGetError() == GL_NO_ERROR || Fail("upload", "an OpenGL error");
    }

    // Valid indices for Draw run from 0 to Frames() - 1; Draw indexes frames_ without checking.
    size_t Frames() const { return frames_.size(); }
    // The draws, over all frames, that the replay cannot draw as the game does.
    int Unsupported() const { return unsupported_; }

    // Draws frame `index`, presents it and waits for it; with `picture`, the window's picture after
    // the brightness pass, bottom row first, as captured from the game.
    void Draw(size_t index, std::vector<uint32_t>* picture = nullptr) {
        // The context is made current on every call, so Draw still works if another context was
        // made current in between.
        window_.MakeCurrent();
        const Frame& frame = frames_[index];
        // Null means no state has been set yet, so ApplyRaster sets every state for the next draw.
        const frame_capture::Draw* last = nullptr;
        // Each entry of order is a pair: isClear chooses between the frame's clears and its draws,
        // and i indexes into the chosen list.
        for (const auto& [isClear, i] : frame.source->order) {
            if (isClear) {
                ClearStep(frame.source->clears[i]);
                // A clear changes scissor, colour mask and depth mask without ApplyRaster knowing,
                // so the next draw must set all of its states again.
                last = nullptr;
                continue;
            }
            const frame_capture::Draw& d = frame.source->draws[i];
            DrawStep(d, frame.draws[i], last);
            last = &d;
            // The picture is read right after the Present draw and before the swap, from the back
            // buffer that draw just filled; if a frame has several Present draws, the last one
            // wins.
            if (picture != nullptr && d.kind == frame_capture::Kind::Present) {
                // One uint32_t per viewport pixel; for example, a 640 x 480 viewport gives 307200
                // entries.
                picture->resize(static_cast<size_t>(d.viewport[2]) * d.viewport[3]);
                // RGBA bytes make every row a multiple of 4 bytes, so alignment 4 packs the rows
                // with no gaps.
                glPixelStorei(GL_PACK_ALIGNMENT, 4);
                glReadBuffer(GL_BACK);
                glReadPixels(d.viewport[0], d.viewport[1], d.viewport[2], d.viewport[3], GL_RGBA,
                             GL_UNSIGNED_BYTE, picture->data());
            }
        }
        window_.Swap();
        // glFinish blocks until the GPU is done, so the frame's work is complete when Draw
        // returns.
        glFinish();
    }

private:
    // The values a draw's program reads, set before the draw.
    struct UniformValue {
        // Add never stores a location of -1; it drops uniforms the program lacks.
        GLint location;
        int kind;  // 1 float, 2 vec2, 3 vec3, 4 vec4, 9 mat3, 16 mat4, -1 sampler unit
        // Has room for the largest kind, a 4 x 4 matrix. Only the first abs(kind) floats are set
        // and the rest stay zero.
        float values[16];
    };
    // Everything DrawStep needs for one draw, built once by Prepare so that replaying a frame
    // compiles and uploads nothing.
    struct Prepared {
        // Possibly shared with other draws through programs_.
        GLuint program = 0;
        GLuint vertexArray = 0;
        // The index count when indexed, otherwise the vertex count.
        GLsizei count = 0;
        bool indexed = false;
        // Indexed by unit; 0 means DrawStep leaves that unit's binding as it is.
        GLuint textures[frame_capture::kUnits] = {};
        GLuint samplers[frame_capture::kUnits] = {};
        std::vector<UniformValue> uniforms;
        bool faithful = true;  // false when the program cannot compute what the game's does
    };
    // One replayable frame: its captured steps and, at the same indices as source->draws, the
    // prepared draws.
    struct Frame {
        const frame_capture::Frame* source = nullptr;
        std::vector<Prepared> draws;
    };

    static bool Fail(const char* what, const char* detail) { return plain_gl::Fail("frame replay", what, detail); }

    // Each level arrives as RGBA bytes and is stored in the captured internal format, so the GL
    // converts on upload. Levels go up in order from 0, and the texture is left bound on the
    // active unit.
    static GLuint Upload(const frame_capture::Texture& t) {
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        // The captured rows are tightly packed, so alignment 1 accepts any width, such as a level
        // 3 texels wide with 12 bytes per row.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (size_t level = 0; level < t.levels.size(); ++level) {
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), t.internalFormat, t.widths[level],
                         t.heights[level], 0, GL_RGBA, GL_UNSIGNED_BYTE, t.levels[level].data());
        }
        // Base and max level restrict sampling to the captured range of levels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, t.baseLevel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, t.maxLevel);
        return id;
    }

    // Returns one sampler object per distinct setting, keyed in samplers_ by the whole Sampler.
    // The ordering of that struct therefore decides which settings count as equal and share an
    // object.
    GLuint SamplerFor(const frame_capture::Sampler& s) {
        auto found = samplers_.find(s);
        if (found != samplers_.end()) return found->second;
        GLuint id = 0;
        glGenSamplers(1, &id);
        glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, s.minFilter);
        glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, s.magFilter);
        glSamplerParameteri(id, GL_TEXTURE_WRAP_S, s.wrapS);
        glSamplerParameteri(id, GL_TEXTURE_WRAP_T, s.wrapT);
        glSamplerParameterf(id, GL_TEXTURE_LOD_BIAS, s.lodBias);
        glSamplerParameterf(id, GL_TEXTURE_MIN_LOD, s.minLod);
        glSamplerParameterf(id, GL_TEXTURE_MAX_LOD, s.maxLod);
        glSamplerParameterf(id, GL_TEXTURE_MAX_ANISOTROPY_EXT, s.anisotropy);
        glSamplerParameterfv(id, GL_TEXTURE_BORDER_COLOR, s.border);
        samplers_[s] = id;
        return id;
    }

    // Builds the one offscreen picture at the capture's size: a single-level colour texture in the
    // first target format and a combined 24-bit depth, 8-bit stencil renderbuffer, joined in
    // targetFbo_.
    bool MakeTarget(const frame_capture::Capture& capture) {
        if (capture.targets.empty()) return true;
        glGenTextures(1, &targetTexture_);
        glBindTexture(GL_TEXTURE_2D, targetTexture_);
        // Null data only allocates storage; clears and draws fill it.
        glTexImage2D(GL_TEXTURE_2D, 0, capture.targetFormats[0], capture.targetWidth, capture.targetHeight, 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // Only level 0 exists, so a max level of 0 keeps the texture complete for sampling without
        // mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glGenRenderbuffers(1, &targetDepth_);
        glBindRenderbuffer(GL_RENDERBUFFER, targetDepth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, capture.targetWidth,
                              capture.targetHeight);
        glGenFramebuffers(1, &targetFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, targetFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targetTexture_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, targetDepth_);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Goes back to the window's framebuffer; boundTarget_ is still -1, so the first BindTarget
        // binds explicitly anyway.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return complete || Fail("picture", "the framebuffer is not complete");
    }

    // ---- the programs, written for each kind of draw ----

    static std::string Num(int i) { return std::to_string(i); }

    // An argument of a texture stage: its source and operand.
    static std::string StageArgument(const frame_capture::Unit& unit, int u, int k, int s) {
        // k picks the channel group (0 colour, 1 alpha) and s the argument slot; u is the unit
        // that owns the stage.
        const GLint source = unit.source[k][s];
        std::string x;
        // GL_TEXTURE means this unit's own texel and GL_TEXTUREn another unit's; both name the
        // t<n> variables that FixedPixelSource declares.
        if (source == GL_TEXTURE) {
            x = "t" + Num(u);
        } else if (source >= GL_TEXTURE0 && source < GL_TEXTURE0 + frame_capture::kUnits) {
            x = "t" + Num(source - GL_TEXTURE0);
        } else if (source == GL_PRIMARY_COLOR) {
            x = "gl_Color";
        } else if (source == GL_CONSTANT) {
            x = "uEnvColor" + Num(u);
        } else {
            // Any other source, GL_PREVIOUS included, reads the running result.
            x = "previous";
        }
        // For the colour group the result is a vec3 expression, for alpha a float; a colour
        // operand in the alpha group still reads .a.
        switch (unit.operand[k][s]) {
            case GL_SRC_COLOR:
                return k == 0 ? x + ".rgb" : x + ".a";
            case GL_ONE_MINUS_SRC_COLOR:
                return k == 0 ? "(1.0 - " + x + ".rgb)" : "(1.0 - " + x + ".a)";
            case GL_SRC_ALPHA:
                return k == 0 ? "vec3(" + x + ".a)" : x + ".a";
            default:
                // Any other operand is taken as one minus alpha; in the colour group that value is
                // spread over all three channels.
                return k == 0 ? "vec3(1.0 - " + x + ".a)" : "(1.0 - " + x + ".a)";
        }
    }

    // Builds the GLSL expression of one combine group (k 0 for colour, 1 for alpha) from its
    // operation and argument expressions. An operation it cannot write is appended to
    // *unsupported, and the previous value passes through.
    static std::string StageOperation(const frame_capture::Unit& unit, int u, int k,
                                      std::string* unsupported) {
        auto a = [&](int s) { return StageArgument(unit, u, k, s); };
        switch (unit.combine[k]) {
            case GL_REPLACE:
                return a(0);
            case GL_MODULATE:
                return a(0) + " * " + a(1);
            case GL_ADD:
                return a(0) + " + " + a(1);
            case GL_ADD_SIGNED:
                return a(0) + " + " + a(1) + " - 0.5";
            case GL_INTERPOLATE:
                // GL_INTERPOLATE is a0 * a2 + a1 * (1 - a2), which equals mix(a1, a0, a2); for
                // example, a0 1.0, a1 0.0 and a2 0.25 give 0.25.
                return "mix(" + a(1) + ", " + a(0) + ", " + a(2) + ")";
            case GL_SUBTRACT:
                return a(0) + " - " + a(1);
            case GL_DOT3_RGB:
            case GL_DOT3_RGBA: {
                // The dot product always uses the colour arguments of slots 0 and 1, even for the
                // alpha group, each shifted by -0.5 and the result scaled by 4; for example, two
                // vectors of (1, 0.5, 0.5) give 4 * 0.25 = 1.
                std::string dot = "4.0 * dot(" + StageArgument(unit, u, 0, 0) + " - 0.5, " +
                                  StageArgument(unit, u, 0, 1) + " - 0.5)";
                // In the colour group the scalar is spread to a vec3.
                return k == 0 ? "vec3(" + dot + ")" : dot;
            }
            default:
                *unsupported += "texture operation; ";
                return k == 0 ? "previous.rgb" : "previous.a";
        }
    }

    // True only when lighting is on and some light has a non-zero specular channel whose material
    // specular is non-zero or follows the vertex colour. Otherwise the generated shaders leave the
    // whole specular term out.
    static bool HasSpecular(const frame_capture::Draw& d) {
        if (!d.lighting) return false;
        for (int i = 0; i < d.lightCount; ++i) {
            for (int c = 0; c < 3; ++c) {
                const bool tracked = d.colorMaterial && d.colorMaterialMode == GL_SPECULAR;
                if (d.lights[i].specular[c] != 0.0f && (tracked || d.material[2][c] != 0.0f)) return true;
            }
        }
        return false;
    }

    // Writes a GLSL 1.20 vertex program for exactly this draw's fixed-function state. Only enabled
    // units get texture inputs, only non-identity texture matrices get a uniform, and the light
    // loop is unrolled once per light.
    static std::string FixedVertexSource(const frame_capture::Draw& d, bool specular) {
        // These attribute names match ProgramFor's binding list, which fixes their locations 0 to
        // 7 for MakeArrays.
        std::string s =
            "#version 120\nattribute vec4 aPosition;\nattribute vec3 aNormal;\nattribute vec4 aColor;\n"
            "attribute vec4 aSpecular;\n";
        for (int u = 0; u < frame_capture::kUnits; ++u) {
            if (!d.units[u].enabled) continue;
            s += "attribute vec4 aTex" + Num(u) + ";\n";
            if (!d.units[u].identityMatrix) s += "uniform mat4 uTexMatrix" + Num(u) + ";\n";
        }
        // Pretransformed vertices carry screen coordinates and are never lit; other draws go
        // through model-view and projection.
        const bool pretransformed = d.kind == frame_capture::Kind::Pretransformed;
        if (pretransformed) {
            s += "uniform vec4 uScreenToClip;\nuniform vec2 uDepthMap;\n";
        } else {
            s += "uniform mat4 uModelView;\nuniform mat4 uProjection;\n";
        }
        const bool lit = d.lighting && !pretransformed;
        if (lit) {
            s += "uniform mat3 uNormalMatrix;\nuniform vec4 uMaterial[4];\nuniform float uShininess;\n"
                 "uniform vec4 uSceneAmbient;\n";
            if (d.lightCount > 0) {
                // The light arrays are sized by the draw's light count, and a zero-sized array is
                // not valid GLSL, hence the check.
                const std::string n = Num(d.lightCount);
                s += "uniform vec4 uLightPosition[" + n + "];\nuniform vec4 uLightAmbient[" + n +
                     "];\nuniform vec4 uLightDiffuse[" + n + "];\nuniform vec4 uLightSpecular[" + n +
                     "];\nuniform vec3 uLightAttenuation[" + n + "];\n";
            }
        }
        s += "void main() {\n";
        if (pretransformed) {
            // aPosition.w is inverted into w; xy are mapped with scale uScreenToClip.xy and offset
            // .zw, and z with uDepthMap. Multiplying by w lets the GL's divide give back ndc while
            // interpolation stays perspective-correct; for example, aPosition.w 0.5 gives w 2 and
            // a clip position of (2 * ndc, 2).
            s += "  float w = aPosition.w > 0.0 ? 1.0 / aPosition.w : 1.0;\n"
                 "  vec3 ndc = vec3(aPosition.xy * uScreenToClip.xy + uScreenToClip.zw, aPosition.z * "
                 "uDepthMap.x + "
                 "uDepthMap.y);\n  gl_Position = vec4(ndc * w, w);\n";
            // The fog distance of a pretransformed vertex is that w; for other vertices it is the
            // eye-space depth.
            if (d.fog) s += "  gl_FogFragCoord = w;\n";
        } else {
            s += "  vec4 eye = uModelView * aPosition;\n  gl_Position = uProjection * eye;\n";
            if (d.fog) s += "  gl_FogFragCoord = abs(eye.z);\n";
        }
        if (lit) {
            // Tells whether a material colour follows the vertex colour; GL_AMBIENT_AND_DIFFUSE
            // makes both ambient and diffuse follow it.
            auto tracked = [&](GLint mode) {
                return d.colorMaterial &&
                       (d.colorMaterialMode == mode || (d.colorMaterialMode == GL_AMBIENT_AND_DIFFUSE &&
                                                        (mode == GL_AMBIENT || mode == GL_DIFFUSE)));
            };
            s += std::string("  vec4 ambient = ") + (tracked(GL_AMBIENT) ? "aColor" : "uMaterial[0]") + ";\n";
            s += std::string("  vec4 diffuse = ") + (tracked(GL_DIFFUSE) ? "aColor" : "uMaterial[1]") + ";\n";
            s += std::string("  vec4 emission = ") + (tracked(GL_EMISSION) ? "aColor" : "uMaterial[3]") +
                 ";\n";
            if (specular) {
                s += std::string("  vec4 specular = ") + (tracked(GL_SPECULAR) ? "aColor" : "uMaterial[2]") +
                     ";\n";
                s += "  vec3 shine = vec3(0.0);\n";
            }
            // Normals reach eye space through the inverse transpose that Prepare computes. Without
            // normalize, a scaled model-view gives longer or shorter normals and so brighter or
            // darker diffuse light.
            s += "  vec3 n = uNormalMatrix * aNormal;\n";
            if (d.normalize) s += "  n = normalize(n);\n";
            s += "  vec3 color = emission.rgb + uSceneAmbient.rgb * ambient.rgb;\n";
            for (int i = 0; i < d.lightCount; ++i) {
                const std::string k = "[" + Num(i) + "]";
                s += "  {\n";
                // A light with w 0 is a direction and gets no attenuation. Its position is used as
                // given, in eye space, since it is compared with eye.xyz.
                if (d.lights[i].position[3] == 0.0f) {
                    s += "    vec3 l = normalize(uLightPosition" + k + ".xyz);\n    float att = 1.0;\n";
                } else {
                    // att = 1 / (constant + linear * dist + quadratic * dist * dist); for example,
                    // attenuation (1, 0, 0.01) at distance 10 gives 1 / 2 = 0.5.
                    s += "    vec3 v = uLightPosition" + k +
                         ".xyz - eye.xyz;\n    float dist = length(v);\n"
                         "    vec3 l = v / dist;\n    float att = 1.0 / (uLightAttenuation" +
                         k + ".x + uLightAttenuation" + k + ".y * dist + uLightAttenuation" + k +
                         ".z * dist * dist);\n";
                }
                s += "    float nl = max(dot(n, l), 0.0);\n    color += att * (uLightAmbient" + k +
                     ".rgb * ambient.rgb + nl * uLightDiffuse" + k + ".rgb * diffuse.rgb);\n";
                if (specular) {
                    // The half vector uses the direction to the eye when localViewer is set, and
                    // (0, 0, 1) otherwise. The highlight is only added where the light reaches the
                    // face (nl > 0).
                    s += std::string("    vec3 h = normalize(l + ") +
                         (d.localViewer ? "normalize(-eye.xyz)" : "vec3(0.0, 0.0, 1.0)") + ");\n" +
                         "    if (nl > 0.0) shine += att * pow(max(dot(n, h), 0.0), uShininess) * "
                         "uLightSpecular" +
                         k + ".rgb * specular.rgb;\n";
                }
                s += "  }\n";
            }
            // Without separate specular, the highlight joins the main colour before the clamp.
            // With it, the highlight goes to the secondary colour, which FixedPixelSource adds
            // after texturing.
            if (specular && !d.separateSpecular) s += "  color += shine;\n";
            // Alpha comes from the diffuse colour alone.
            s += "  gl_FrontColor = clamp(vec4(color, diffuse.a), 0.0, 1.0);\n";
            if (specular && d.separateSpecular)
                s += "  gl_FrontSecondaryColor = vec4(clamp(shine, 0.0, 1.0), 0.0);\n";
        } else {
            // Unlit and pretransformed draws pass the vertex colour straight through.
            s += "  gl_FrontColor = aColor;\n";
            if (d.colorSum) s += "  gl_FrontSecondaryColor = aSpecular;\n";
        }
        for (int u = 0; u < frame_capture::kUnits; ++u) {
            if (!d.units[u].enabled) continue;
            s += "  gl_TexCoord[" + Num(u) + "] = " +
                 (d.units[u].identityMatrix ? "aTex" + Num(u) : "uTexMatrix" + Num(u) + " * aTex" + Num(u)) +
                 ";\n";
        }
        return s + "}\n";
    }

    // Appends fog, then the alpha test, to a fragment body that keeps its running colour in
    // previous; fog changes only rgb, so the test sees the texturing alpha.
    static std::string FogAndAlpha(const frame_capture::Draw& d) {
        std::string s;
        if (d.fog) {
            if (d.fogMode == GL_LINEAR) {
                // Linear fog uses uFog.y = end and uFog.z = 1 / (end - start); for example, start
                // 10, end 50 and distance 30 give (50 - 30) / 40 = 0.5.
                s += "  float f = (uFog.y - gl_FogFragCoord) * uFog.z;\n";
            } else if (d.fogMode == GL_EXP) {
                s += "  float f = exp(-uFog.x * gl_FogFragCoord);\n";
            } else {
                // Every other mode is treated as squared exponential fog.
                s += "  float f = exp(-(uFog.x * gl_FogFragCoord) * (uFog.x * gl_FogFragCoord));\n";
            }
            // f is the share of the fragment's own colour: 1 keeps it and 0 gives the fog colour.
            s += "  previous.rgb = mix(uFogColor.rgb, previous.rgb, clamp(f, 0.0, 1.0));\n";
        }
        if (d.alphaTest) {
            // map::at throws std::out_of_range for a function missing from this table, which stops
            // preparation.
            static const std::map<GLint, const char*> compare = {{GL_NEVER, "false"},
                                                                 {GL_LESS, "previous.a < uAlphaRef"},
                                                                 {GL_EQUAL, "previous.a == uAlphaRef"},
                                                                 {GL_LEQUAL, "previous.a <= uAlphaRef"},
                                                                 {GL_GREATER, "previous.a > uAlphaRef"},
                                                                 {GL_NOTEQUAL, "previous.a != uAlphaRef"},
                                                                 {GL_GEQUAL, "previous.a >= uAlphaRef"},
                                                                 {GL_ALWAYS, "true"}};
            // discard keeps a fragment that fails the comparison out of both colour and depth.
            s += std::string("  if (!(") + compare.at(d.alphaFunc) + ")) discard;\n";
        }
        return s;
    }

    // Writes the matching fragment program: it samples every enabled unit, chains them through
    // their environment modes into previous, adds the secondary colour and ends with fog and the
    // alpha test. Modes it cannot write are appended to *unsupported and leave previous unchanged.
    static std::string FixedPixelSource(const frame_capture::Draw& d, bool specular,
                                        std::string* unsupported) {
        std::string s = "#version 120\n";
        for (int u = 0; u < frame_capture::kUnits; ++u) {
            if (!d.units[u].enabled) continue;
            s += "uniform sampler2D uTex" + Num(u) + ";\n";
            if (d.units[u].envMode == GL_COMBINE) s += "uniform vec4 uEnvColor" + Num(u) + ";\n";
        }
        if (d.fog) s += "uniform vec3 uFog;\nuniform vec4 uFogColor;\n";
        if (d.alphaTest) s += "uniform float uAlphaRef;\n";
        s += "void main() {\n  vec4 previous = gl_Color;\n";
        // All enabled units are sampled before any is combined, so a combine stage can read a
        // later unit's texel through GL_TEXTUREn.
        for (int u = 0; u < frame_capture::kUnits; ++u) {
            const frame_capture::Unit& unit = d.units[u];
            if (!unit.enabled) continue;
            s += "  vec4 t" + Num(u) + " = texture2D(uTex" + Num(u) + ", gl_TexCoord[" + Num(u) + "].xy);\n";
        }
        for (int u = 0; u < frame_capture::kUnits; ++u) {
            const frame_capture::Unit& unit = d.units[u];
            if (!unit.enabled) continue;
            const std::string t = "t" + Num(u);
            if (unit.envMode == GL_MODULATE) {
                s += "  previous *= " + t + ";\n";
            } else if (unit.envMode == GL_REPLACE) {
                s += "  previous = " + t + ";\n";
            } else if (unit.envMode == GL_COMBINE) {
                auto scaled = [](const std::string& e, float scale) {
                    // A scale of 1 adds nothing. Other scales are written with to_string, so 2
                    // becomes 2.000000, a valid GLSL float.
                    return scale == 1.0f ? e : "(" + e + ") * " + std::to_string(scale);
                };
                // The colour and alpha groups form one vec4, which is clamped to 0..1 after
                // scaling; for example, modulate 0.8 * 0.9 with scale 2 gives 1.44, clamped to 1.
                s += "  previous = clamp(vec4(" +
                     scaled(StageOperation(unit, u, 0, unsupported), unit.scale[0]) + ", " +
                     scaled(StageOperation(unit, u, 1, unsupported), unit.scale[1]) + "), 0.0, 1.0);\n";
            } else {
                *unsupported += "texture environment; ";
            }
        }
        // Must choose the same case as FixedVertexSource. That function writes the secondary
        // colour for unlit or pretransformed draws when colorSum is set, and for lit ones only
        // when there is a separate specular highlight.
        const bool sum = d.kind == frame_capture::Kind::Pretransformed || !d.lighting
                             ? d.colorSum
                             : specular && d.separateSpecular;
        // The sum is capped at 1; for example, 0.7 + 0.5 gives 1.0.
        if (sum) s += "  previous.rgb = min(previous.rgb + gl_SecondaryColor.rgb, 1.0);\n";
        s += FogAndAlpha(d);
        return s + "  gl_FragColor = previous;\n}\n";
    }

    // Sprite positions are already in clip coordinates. uFixup shifts them, and z -1 puts every
    // sprite at the near end of the depth range.
    static std::string SpriteVertexSource() {
        return "#version 120\nattribute vec4 aPosition;\nattribute vec4 aColor;\nattribute vec4 aTex0;\n"
               "uniform vec2 uFixup;\n"
               "void main() {\n  gl_Position = vec4(aPosition.xy + uFixup, -1.0, 1.0);\n"
               "  gl_FrontColor = aColor;\n  gl_TexCoord[0] = aTex0;\n}\n";
    }

    // With brightnessOnly, the texel's colour becomes one weighted grey value before the vertex
    // colour scales it; alpha is multiplied as usual.
    static std::string SpritePixelSource(bool brightnessOnly) {
        if (brightnessOnly) {
            return "#version 120\nuniform sampler2D uTex0;\nvoid main() {\n"
                   "  vec4 t = texture2D(uTex0, gl_TexCoord[0].xy);\n"
                   "  gl_FragColor = vec4(dot(t.rgb, vec3(0.299, 0.587, 0.114)) * gl_Color.rgb, t.a * "
                   "gl_Color.a);\n}\n";
        }
        return "#version 120\nuniform sampler2D uTex0;\n"
               "void main() { gl_FragColor = texture2D(uTex0, gl_TexCoord[0].xy) * gl_Color; }\n";
    }

    // A full-screen quad in clip space; uv maps x and y from -1..1 to 0..1, so the corner (-1, -1)
    // samples (0, 0).
    static std::string PresentVertexSource() {
        return "#version 120\nattribute vec4 aPosition;\nvarying vec2 uv;\n"
               "void main() {\n  gl_Position = aPosition;\n  uv = 0.5 + 0.5 * aPosition.xy;\n}\n";
    }

    // Rounds each channel back to its 0..255 step, then maps it linearly as (uOffset + uStep * i)
    // / 65535; for example, offset 0 and step 257 take 255 to 1.0 and 128 to about 0.502.
    static std::string PresentPixelSource() {
        return "#version 120\nuniform sampler2D uTex0;\nuniform vec3 uOffset;\nuniform vec3 uStep;\nvarying "
               "vec2 uv;\n"
               "void main() {\n  vec3 i = floor(texture2D(uTex0, uv).rgb * 255.0 + 0.5);\n"
               "  gl_FragColor = vec4((uOffset + uStep * i) / 65535.0, 1.0);\n}\n";
    }

    // Links each distinct pair of sources once. Draws whose generated text is identical share one
    // program, so uniforms must be set for every draw rather than once per program.
    GLuint ProgramFor(const std::string& vertex, const std::string& pixel) {
        const std::string key = vertex + "\n//\n" + pixel;
        auto found = programs_.find(key);
        if (found != programs_.end()) return found->second;
        // The position in this list is the attribute location. It matches the offsets table in
        // MakeArrays and the numbers Prepare passes it: 0 position, 1 normal, 2 colour, 3
        // specular, and 4 + u for texture unit u.
        static const char* const attributes[] = {"aPosition", "aNormal", "aColor", "aSpecular",
                                                 "aTex0",     "aTex1",   "aTex2",  "aTex3"};
        const GLuint program = plain_gl::LinkProgram("frame replay", vertex.c_str(), pixel.c_str(), attributes, 8);
        programs_[key] = program;
        return program;
    }

    // Looks the uniform up by name and keeps it only if the program has it. Prepare can therefore
    // offer every uniform without knowing which ones the generated source declared or the compiler
    // kept.
    static void Add(std::vector<UniformValue>* out, GLuint program, const std::string& name, int kind,
                    const float* values) {
        UniformValue v{glGetUniformLocation(program, name.c_str()), kind, {}};
        if (v.location < 0) return;
        if (values != nullptr)
            std::memcpy(v.values, values, sizeof(float) * static_cast<size_t>(std::abs(kind)));
        out->push_back(v);
    }

    // The inverse transpose of the model-view's upper 3 x 3, column-major.
    static void NormalMatrix(const float* m, float* out) {
        // m is a column-major 4 x 4, so a to i are its upper 3 x 3 read row by row.
        const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
        const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
        // A singular matrix gives an all-zero result instead of a division by zero.
        const float inv = det != 0.0f ? 1.0f / det : 0.0f;
        // Inverse (row-major r[row][col]) then transposed into column-major: out[col*3+row] = inv[col][row].
        const float r[3][3] = {{(e * i - f * h) * inv, (c * h - b * i) * inv, (b * f - c * e) * inv},
                               {(f * g - d * i) * inv, (a * i - c * g) * inv, (c * d - a * f) * inv},
                               {(d * h - e * g) * inv, (b * g - a * h) * inv, (a * e - b * d) * inv}};
        for (int col = 0; col < 3; ++col) {
            for (int row = 0; row < 3; ++row) out[col * 3 + row] = r[col][row];
        }
    }

    // Turns one captured draw into a Prepared record: it picks or builds the program, records the
    // uniform values, the texture and sampler of each enabled unit, and uploads vertices and
    // indices. Present draws get the fixed brightness pass over the offscreen picture; sprites and
    // fixed-function draws get generated programs.
    Prepared Prepare(const frame_capture::Draw& d) {
        Prepared p;
        std::string unsupported;
        using frame_capture::Kind;
        std::vector<GLuint> attributes;
        if (d.kind == Kind::Present) {
            p.program = ProgramFor(PresentVertexSource(), PresentPixelSource());
            Add(&p.uniforms, p.program, "uOffset", 3, d.presentOffset);
            Add(&p.uniforms, p.program, "uStep", 3, d.presentStep);
            float unit = 0.0f;
            Add(&p.uniforms, p.program, "uTex0", -1, &unit);
            // Present samples the offscreen picture on unit 0 with nearest filtering and clamping,
            // so no neighbouring texels are blended.
            p.textures[0] = targetTexture_;
            frame_capture::Sampler nearest;
            nearest.minFilter = nearest.magFilter = GL_NEAREST;
            nearest.wrapS = nearest.wrapT = GL_CLAMP_TO_EDGE;
            p.samplers[0] = SamplerFor(nearest);
            // The four corners in strip order, which DrawStep draws as GL_TRIANGLE_STRIP; with no
            // indices, the count is 4.
            static const float quad[4][4] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {-1, 1, 0, 1}, {1, 1, 0, 1}};
            std::vector<frame_capture::Vertex> vertices(4);
            for (int i = 0; i < 4; ++i)
                std::memcpy(vertices[static_cast<size_t>(i)].position, quad[i], sizeof quad[i]);
            // Only attribute 0 is fed, since the present program reads nothing but aPosition.
            MakeArrays(&p, vertices, {}, {0});
            return p;
        }
        if (d.kind == Kind::Sprite) {
            p.program = ProgramFor(SpriteVertexSource(), SpritePixelSource(d.brightnessOnly));
            Add(&p.uniforms, p.program, "uFixup", 2, d.positionFixup);
            // Position, colour and first texture coordinate, at ProgramFor's locations.
            attributes = {0, 2, 4};
        } else {
            const bool specular = HasSpecular(d);
            p.program =
                ProgramFor(FixedVertexSource(d, specular), FixedPixelSource(d, specular, &unsupported));
            // Position, normal, colour and specular; enabled texture units are added below.
            attributes = {0, 1, 2, 3};
            if (d.kind == Kind::Pretransformed) {
                Add(&p.uniforms, p.program, "uScreenToClip", 4, d.screenToClip);
                Add(&p.uniforms, p.program, "uDepthMap", 2, d.depthMap);
            } else {
                Add(&p.uniforms, p.program, "uModelView", 16, d.modelview);
                Add(&p.uniforms, p.program, "uProjection", 16, d.projection);
                float normal[9];
                NormalMatrix(d.modelview, normal);
                Add(&p.uniforms, p.program, "uNormalMatrix", 9, normal);
                Add(&p.uniforms, p.program, "uMaterial[0]", 4, d.material[0]);
                Add(&p.uniforms, p.program, "uMaterial[1]", 4, d.material[1]);
                Add(&p.uniforms, p.program, "uMaterial[2]", 4, d.material[2]);
                Add(&p.uniforms, p.program, "uMaterial[3]", 4, d.material[3]);
                Add(&p.uniforms, p.program, "uShininess", 1, &d.shininess);
                Add(&p.uniforms, p.program, "uSceneAmbient", 4, d.sceneAmbient);
                for (int i = 0; i < d.lightCount; ++i) {
                    const std::string k = "[" + Num(i) + "]";
                    float direction[4];
                    // The position's four floats are copied unchanged; in FixedVertexSource, w
                    // decides between a direction and a point.
                    std::memcpy(direction, d.lights[i].position, sizeof direction);
                    Add(&p.uniforms, p.program, "uLightPosition" + k, 4, direction);
                    Add(&p.uniforms, p.program, "uLightAmbient" + k, 4, d.lights[i].ambient);
                    Add(&p.uniforms, p.program, "uLightDiffuse" + k, 4, d.lights[i].diffuse);
                    Add(&p.uniforms, p.program, "uLightSpecular" + k, 4, d.lights[i].specular);
                    Add(&p.uniforms, p.program, "uLightAttenuation" + k, 3, d.lights[i].attenuation);
                }
            }
            // uFog packs density, end and 1 / (end - start). Equal start and end give 0, which
            // makes linear fog use the fog colour fully.
            const float fog[3] = {d.fogDensity, d.fogEnd,
                                  d.fogEnd != d.fogStart ? 1.0f / (d.fogEnd - d.fogStart) : 0.0f};
            Add(&p.uniforms, p.program, "uFog", 3, fog);
            Add(&p.uniforms, p.program, "uFogColor", 4, d.fogColor);
            // Offered unconditionally; Add drops whatever the program does not declare.
            Add(&p.uniforms, p.program, "uAlphaRef", 1, &d.alphaRef);
            for (int u = 0; u < frame_capture::kUnits; ++u) {
                if (!d.units[u].enabled) continue;
                // Unit u's coordinates use location 4 + u.
                attributes.push_back(static_cast<GLuint>(4 + u));
                Add(&p.uniforms, p.program, "uEnvColor" + Num(u), 4, d.units[u].envColor);
                Add(&p.uniforms, p.program, "uTexMatrix" + Num(u), 16, d.units[u].matrix);
            }
        }
        for (int u = 0; u < frame_capture::kUnits; ++u) {
            if (!d.units[u].enabled) continue;
            // The unit number is stored as a float, and DrawStep turns it back into an int.
            const float unit = static_cast<float>(u);
            Add(&p.uniforms, p.program, "uTex" + Num(u), -1, &unit);
            // A negative texture index leaves 0, so DrawStep keeps whatever texture that unit
            // already had.
            p.textures[u] = d.units[u].texture >= 0 ? textures_[static_cast<size_t>(d.units[u].texture)] : 0;
            p.samplers[u] = SamplerFor(d.units[u].sampler);
        }
        // Set only after all sources are built, because FixedPixelSource fills unsupported.
        p.faithful = unsupported.empty();
        MakeArrays(&p, d.vertices, d.indices, attributes);
        return p;
    }

    // Uploads the vertices, and the indices when there are any, into new buffers, records the
    // attribute layout in a new vertex array and sets the draw count.
    static void MakeArrays(Prepared* p, const std::vector<frame_capture::Vertex>& vertices,
                           const std::vector<uint32_t>& indices, const std::vector<GLuint>& attributes) {
        using frame_capture::Vertex;
        glGenVertexArrays(1, &p->vertexArray);
        glBindVertexArray(p->vertexArray);
        GLuint buffers[2] = {};
        glGenBuffers(2, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                     vertices.data(), GL_STATIC_DRAW);
        const size_t offsets[8] = {offsetof(Vertex, position), offsetof(Vertex, normal),
                                   offsetof(Vertex, color),    offsetof(Vertex, specular),
                                   offsetof(Vertex, tex[0]),   offsetof(Vertex, tex[1]),
                                   offsetof(Vertex, tex[2]),   offsetof(Vertex, tex[3])};
        for (GLuint a : attributes) {
            // Every attribute reads floats from the interleaved Vertex; the normal (location 1)
            // has 3 components and the rest have 4. offsets[a] requires each location to be below
            // 8.
            glVertexAttribPointer(a, a == 1 ? 3 : 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                  reinterpret_cast<const void*>(offsets[a]));
            glEnableVertexAttribArray(a);
        }
        if (!indices.empty()) {
            // The element buffer binding is part of the vertex array, so it is bound while that
            // array is bound.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                         indices.data(), GL_STATIC_DRAW);
        }
        // Unbinding the vertex array first keeps later buffer binds from changing it.
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        p->indexed = !indices.empty();
        p->count = static_cast<GLsizei>(p->indexed ? indices.size() : vertices.size());
    }

    // ---- the frame ----

    void BindTarget(int target) {
        // Target 0 is the window, and any other number selects the one offscreen framebuffer; the
        // first call always binds, because boundTarget_ starts at -1.
        if (target == boundTarget_) return;
        glBindFramebuffer(GL_FRAMEBUFFER, target == 0 ? 0 : targetFbo_);
        boundTarget_ = target;
    }

    static void Toggle(GLenum cap, bool on) {
        if (on) {
            glEnable(cap);
        } else {
            glDisable(cap);
        }
    }

    // Sets every state the clear depends on, scissor and masks included, without comparing; Draw
    // then resets last, so the next draw restates all of its states.
    void ClearStep(const frame_capture::Clear& k) {
        BindTarget(k.target);
        Toggle(GL_SCISSOR_TEST, k.scissor);
        // The box is set even with the scissor test off, where it has no effect on the clear.
        glScissor(k.box[0], k.box[1], k.box[2], k.box[3]);
        glColorMask(k.colorMask[0], k.colorMask[1], k.colorMask[2], k.colorMask[3]);
        glDepthMask(k.depthMask);
        glClearColor(k.color[0], k.color[1], k.color[2], k.color[3]);
        glClearDepth(k.depth);
        glClearStencil(k.stencil);
        glClear(k.mask);
    }

    // The draw's states, where they differ from the draw before (all of them after a clear).
    static void ApplyRaster(const frame_capture::Draw& d, const frame_capture::Draw* last) {
        // differs compares one member through a pointer to member with ==, while differsArray
        // compares raw bytes for the array members; when last is null, both report a difference.
        auto differs = [&](auto member) { return last == nullptr || !(d.*member == last->*member); };
        auto differsArray = [&](const auto& a, const auto& b, size_t bytes) {
            return last == nullptr || std::memcmp(&a, &b, bytes) != 0;
        };
        if (last == nullptr || differsArray(d.viewport, last->viewport, sizeof d.viewport))
            glViewport(d.viewport[0], d.viewport[1], d.viewport[2], d.viewport[3]);
        if (last == nullptr || differsArray(d.depthRange, last->depthRange, sizeof d.depthRange))
            glDepthRange(d.depthRange[0], d.depthRange[1]);
        if (differs(&frame_capture::Draw::scissor)) Toggle(GL_SCISSOR_TEST, d.scissor);
        if (last == nullptr || differsArray(d.scissorBox, last->scissorBox, sizeof d.scissorBox))
            glScissor(d.scissorBox[0], d.scissorBox[1], d.scissorBox[2], d.scissorBox[3]);
        if (differs(&frame_capture::Draw::depthTest)) Toggle(GL_DEPTH_TEST, d.depthTest);
        if (differs(&frame_capture::Draw::depthFunc)) glDepthFunc(static_cast<GLenum>(d.depthFunc));
        if (differs(&frame_capture::Draw::depthMask)) glDepthMask(d.depthMask);
        if (differs(&frame_capture::Draw::blend)) Toggle(GL_BLEND, d.blend);
        if (last == nullptr || differsArray(d.blendFunc, last->blendFunc, sizeof d.blendFunc))
            glBlendFuncSeparate(static_cast<GLenum>(d.blendFunc[0]), static_cast<GLenum>(d.blendFunc[1]),
                                static_cast<GLenum>(d.blendFunc[2]), static_cast<GLenum>(d.blendFunc[3]));
        if (last == nullptr || differsArray(d.blendEquation, last->blendEquation, sizeof d.blendEquation))
            glBlendEquationSeparate(static_cast<GLenum>(d.blendEquation[0]),
                                    static_cast<GLenum>(d.blendEquation[1]));
        if (last == nullptr || differsArray(d.colorMask, last->colorMask, sizeof d.colorMask))
            glColorMask(d.colorMask[0], d.colorMask[1], d.colorMask[2], d.colorMask[3]);
        if (differs(&frame_capture::Draw::cull)) Toggle(GL_CULL_FACE, d.cull);
        if (differs(&frame_capture::Draw::cullFace)) glCullFace(static_cast<GLenum>(d.cullFace));
        if (differs(&frame_capture::Draw::frontFace)) glFrontFace(static_cast<GLenum>(d.frontFace));
        if (differs(&frame_capture::Draw::polygonMode))
            glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(d.polygonMode));
        if (differs(&frame_capture::Draw::shadeModel)) glShadeModel(static_cast<GLenum>(d.shadeModel));
        // The depth mode is always -1..1; only the origin follows the capture.
        if (differs(&frame_capture::Draw::clipOrigin))
            glClipControl(static_cast<GLenum>(d.clipOrigin), GL_NEGATIVE_ONE_TO_ONE);
        if (differs(&frame_capture::Draw::provokingVertex))
            glProvokingVertex(static_cast<GLenum>(d.provokingVertex));
    }

    // Binds the draw's target, updates the changed states, program, uniforms, textures and
    // samplers, then issues the draw from the prepared vertex array.
    void DrawStep(const frame_capture::Draw& d, const Prepared& p, const frame_capture::Draw* last) {
        BindTarget(d.target);
        ApplyRaster(d, last);
        if (p.program != currentProgram_) {
            glUseProgram(p.program);
            currentProgram_ = p.program;
        }
        // Uniform values are sent on every draw, because a shared program may still hold another
        // draw's values.
        for (const UniformValue& v : p.uniforms) {
            switch (v.kind) {
                case -1:
                    glUniform1i(v.location, static_cast<GLint>(v.values[0]));
                    break;
                case 1:
                    glUniform1f(v.location, v.values[0]);
                    break;
                case 2:
                    glUniform2fv(v.location, 1, v.values);
                    break;
                case 3:
                    glUniform3fv(v.location, 1, v.values);
                    break;
                case 4:
                    glUniform4fv(v.location, 1, v.values);
                    break;
                case 9:
                    glUniformMatrix3fv(v.location, 1, GL_FALSE, v.values);
                    break;
                default:
                    // Kind 16, and any other kind, is sent as a 4 x 4 matrix.
                    glUniformMatrix4fv(v.location, 1, GL_FALSE, v.values);
                    break;
            }
        }
        for (int u = 0; u < frame_capture::kUnits; ++u) {
            // Units without a texture keep their previous binding and sampler.
            if (p.textures[u] == 0) continue;
            if (boundTextures_[u] != p.textures[u]) {
                // glActiveTexture is only called when a bind is needed; glBindSampler takes the
                // unit number directly.
                glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u));
                glBindTexture(GL_TEXTURE_2D, p.textures[u]);
                boundTextures_[u] = p.textures[u];
            }
            if (boundSamplers_[u] != p.samplers[u]) {
                glBindSampler(static_cast<GLuint>(u), p.samplers[u]);
                boundSamplers_[u] = p.samplers[u];
            }
        }
        glBindVertexArray(p.vertexArray);
        if (p.indexed) {
            // Present always draws its four corners as a strip; other draws use their captured
            // primitive mode. Indices are 32-bit, as MakeArrays uploads them.
            glDrawElements(d.kind == frame_capture::Kind::Present ? GL_TRIANGLE_STRIP : d.mode, p.count,
                           GL_UNSIGNED_INT, nullptr);
        } else {
            glDrawArrays(d.kind == frame_capture::Kind::Present ? GL_TRIANGLE_STRIP : d.mode, 0, p.count);
        }
    }

    // Owns the context that every GL object below lives in.
    plain_gl::Window window_;
    // Index-aligned with capture.textures.
    std::vector<GLuint> textures_;
    // Caches that let equal samplers and equal program sources share one GL object.
    std::map<frame_capture::Sampler, GLuint> samplers_;
    std::map<std::string, GLuint> programs_;
    std::vector<Frame> frames_;
    GLuint targetTexture_ = 0, targetDepth_ = 0, targetFbo_ = 0;
    // -1 matches no target, so the first BindTarget always binds.
    int boundTarget_ = -1;
    // The program, textures and samplers DrawStep last bound, used to skip repeated binds; they
    // hold only while nothing else changes those bindings in this context.
    GLuint currentProgram_ = 0;
    GLuint boundTextures_[frame_capture::kUnits] = {};
    GLuint boundSamplers_[frame_capture::kUnits] = {};
    // Counted by Open and returned by Unsupported.
    int unsupported_ = 0;
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
