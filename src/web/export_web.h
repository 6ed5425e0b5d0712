#pragma once
// The page's .glb (export_model_web.cpp), which the page's list of calls names
// (export_web.cpp).
#include "export_model.h"

extern const holm_model_format holm_web_glb;
