// The GLSL ES 3.00 variant of a desktop shader source, as the browser build compiles it.
#include <gtest/gtest.h>

#include <string>

#include "tarngl/sys.h"

namespace {

// The version directive has to come first, and ES fragment shaders have no default float
// precision, so both lines lead each expected result.
const std::string HEAD = "#version 300 es\nprecision highp float;\n";

struct EsCase {
    const char *what;
    const char *source;
    const char *body; // what follows HEAD
};

// ES does not convert integers to floats implicitly, so plain integer literals gain ".0". The
// rewrite goes by the text around a literal, not by types: x=1 becomes x=1.0 whatever x is, while
// digits in brackets, names, directives and comments stay.
const EsCase es_cases[] = {
    {"the version line gives way", "#version 150\nvoid main(){}", "void main(){}"},
    {"a source without a version line gets one", "void main(){}", "void main(){}"},
    {"an integer divisor", "vec3 c = vec3(n)/2+0.5;", "vec3 c = vec3(n)/2.0+0.5;"},
    {"an integer argument", "mod(gl_FragCoord.y,2) < 1.5", "mod(gl_FragCoord.y,2.0) < 1.5"},
    {"negative bounds", "clamp(y,-1,8)", "clamp(y,-1.0,8.0)"},
    {"a multi-digit integer", "x*100", "x*100.0"},
    {"floats stay as written", "1.0 .5 2. 4.0f 1e3 1.5e-3 2E+2", "1.0 .5 2. 4.0f 1e3 1.5e-3 2E+2"},
    {"digits inside names", "vec4 m_model2; texture2D(tex0, uv)",
     "vec4 m_model2; texture2D(tex0, uv)"},
    {"array sizes and indices stay integers", "float a[4]; a[i+1] = b[2][3]*2;",
     "float a[4]; a[i+1] = b[2][3]*2.0;"},
    {"directives are copied", "#version 150\n#define N 4\n  #if N > 2\nx=1;\n#endif\n",
     "#define N 4\n  #if N > 2\nx=1.0;\n#endif\n"},
    {"comments are copied", "// 2 apples\nx=3; /* 4\n5 */ y=6;",
     "// 2 apples\nx=3.0; /* 4\n5 */ y=6.0;"},
    {"hexadecimal and unsigned literals stay", "0x1F 3u 7U", "0x1F 3u 7U"},
    {"an unterminated comment ends the text", "x=1; /* 2", "x=1.0; /* 2"},
};

TEST(ShaderEs, RewritesDesktopSources) {
    // The whole text is compared, so spacing and line breaks must survive too.
    for (const EsCase &c : es_cases)
        EXPECT_EQ(_tarngl_shader_to_es(c.source), HEAD + c.body) << c.what;
}

} // namespace
