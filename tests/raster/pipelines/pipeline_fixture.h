#pragma once
// The raster pipeline tests share the fixture of the engine helper tests.
#include "tests/gpu/im/im_fixture.h"

using PipelineTest = ImTest;
