// Mesa's llvmpipe for the software device's comparisons (the raster benchmark and the test that compares
// pixels): a surfaceless EGL context of OpenGL ES 2 on llvmpipe, and the one program both draw with, whose
// attributes are the scene vertex of ToGlVertex (bench/d3d9scenes.h).
#pragma once

#include "bench/d3d9scenes.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace d3d9scenes {

// Makes a context current on llvmpipe: empty when it is, else why not. *renderer gets the GL renderer's
// name ("(none)" before a context exists).
inline std::string GlStartLlvmpipe(std::string *renderer) {
    *renderer = "(none)";
    // The comparison is with Mesa's software rasterizer, whatever else the machine has.
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    auto getPlatformDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    EGLDisplay display = getPlatformDisplay
                             ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                             : EGL_NO_DISPLAY;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return "no EGL display";
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || !count) return "no EGL configuration";
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return "no OpenGL ES 2 context";
    const char *name = (const char *)glGetString(GL_RENDERER);
    *renderer = name ? name : "(none)";
    if (renderer->find("llvmpipe") == std::string::npos) return "the GL renderer is not llvmpipe";
    return "";
}

// The program of the scene vertex (attributes p, c, t, f at 0 to 3) with the fragment shader fs, in use;
// 0 when it does not link.
inline GLuint GlSceneProgram(const char *fs) {
    const char *vs = "attribute vec4 p; attribute vec4 c; attribute vec2 t; attribute float f;"
                     "varying vec4 vc; varying vec2 vt; varying float vf;"
                     "void main() { gl_Position = p; vc = c; vt = t; vf = f; }";
    const GLuint program = glCreateProgram();
    for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
    }
    glBindAttribLocation(program, 0, "p");
    glBindAttribLocation(program, 1, "c");
    glBindAttribLocation(program, 2, "t");
    glBindAttribLocation(program, 3, "f");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) return 0;
    glUseProgram(program);
    return program;
}

// Points the four attributes at the bound buffer of scene vertices.
inline void GlSceneAttributes() {
    const GLsizei stride = GL_VERTEX_FLOATS * sizeof(f32);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, (void *)0);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, (void *)(4 * sizeof(f32)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (void *)(8 * sizeof(f32)));
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, (void *)(10 * sizeof(f32)));
}

} // namespace d3d9scenes
