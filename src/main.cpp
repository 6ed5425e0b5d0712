#include "tarngl/log.h"

int main() {
    TARNGL_LOG("Starting main.");
    return 0;
}
