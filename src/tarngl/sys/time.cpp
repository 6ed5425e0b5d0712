#include <GLFW/glfw3.h>

#include "tarngl/sys.h"

double tarngl_sys_get_time() {
    return glfwGetTime();
}

double tarngl_sys_getTime() {
    return tarngl_sys_get_time();
}
