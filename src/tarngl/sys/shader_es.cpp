// The browser's variant of a shader source: GLSL ES 3.00 made from the desktop's GLSL 1.50 text
// when the shader is compiled. No GL here.
#include <cctype>
#include <cstring>

#include "tarngl/sys.h"

static bool _tarngl_is_word_char(char c) {
    return isalnum((unsigned char)c) || c == '_';
}

// Length of the token at s that starts with a digit or a '.', and whether it is an integer.
static size_t _tarngl_number(const char *s, bool *integer) {
    const char *p = s;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        while (isxdigit((unsigned char)*p))
            p++;
        *integer = false; // written as it is: hexadecimal is only ever meant as an integer
    } else {
        bool real = false;
        while (isdigit((unsigned char)*p))
            p++;
        if (*p == '.') {
            real = true;
            p++;
            while (isdigit((unsigned char)*p))
                p++;
        }
        if ((*p == 'e' || *p == 'E') &&
            (isdigit((unsigned char)p[1]) ||
             ((p[1] == '+' || p[1] == '-') && isdigit((unsigned char)p[2])))) {
            real = true;
            p += 2;
            while (isdigit((unsigned char)*p))
                p++;
        }
        bool suffixed = *p == 'f' || *p == 'F' || *p == 'u' || *p == 'U';
        if (suffixed) p++;
        *integer = !real && !suffixed;
    }
    while (_tarngl_is_word_char(*p)) // a malformed token: left for the compiler to report
        p++, *integer = false;
    return (size_t)(p - s);
}

std::string _tarngl_shader_to_es(const char *source) {
    std::string out = "#version 300 es\nprecision highp float;\n";
    const char *p = source;
    if (strncmp(p, "#version", 8) == 0) {
        p = strchr(p, '\n');
        p = p ? p + 1 : source + strlen(source);
    }
    int32_t brackets = 0;
    bool line_start = true;
    while (*p) {
        char c = *p;
        size_t n = 1;
        if ((line_start && c == '#') || (c == '/' && p[1] == '/')) {
            n = strcspn(p, "\n"); // a directive or a line comment is copied as it is
        } else if (c == '/' && p[1] == '*') {
            const char *end = strstr(p + 2, "*/");
            n = end ? (size_t)(end + 2 - p) : strlen(p);
        } else if (isalpha((unsigned char)c) || c == '_') {
            while (_tarngl_is_word_char(p[n]))
                n++;
        } else if (isdigit((unsigned char)c) || (c == '.' && isdigit((unsigned char)p[1]))) {
            bool integer = false;
            n = _tarngl_number(p, &integer);
            out.append(p, n);
            if (integer && brackets == 0) out += ".0";
            p += n;
            line_start = false;
            continue;
        } else if (c == '[') {
            brackets++;
        } else if (c == ']' && brackets > 0) {
            brackets--;
        }
        out.append(p, n);
        if (c == '\n')
            line_start = true;
        else if (!isspace((unsigned char)c))
            line_start = false;
        p += n;
    }
    return out;
}
