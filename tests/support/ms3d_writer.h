// The MS3D writer the content generator uses, under the names the tests know it by.
#pragma once

#include "tools/contentgen/ms3d_writer.h"

namespace testsupport {

using contentgen::Ms3dGroup;
using contentgen::Ms3dJoint;
using contentgen::Ms3dKey;
using contentgen::Ms3dMaterial;
using contentgen::Ms3dTriangle;
using contentgen::Ms3dVertex;
using contentgen::Ms3dWriter;

} // namespace testsupport
