/*
 * Builds quaternions from Euler angles and writes them out as matrices.
 */
#include "quaternion.h"

#include <cmath>

#include "matrix.h"

namespace qen {

Quaternion Quaternion::fromAngles(float pitch, float yaw, float roll) {
    // Each axis quaternion holds sin(θ/2) on its axis and cos(θ/2) in w; a pitch of π gives (1, 0,
    // 0, 0).
    const Quaternion qx(std::sin(pitch / 2), 0, 0, std::cos(pitch / 2));
    const Quaternion qy(0, std::sin(yaw / 2), 0, std::cos(yaw / 2));
    const Quaternion qz(0, 0, std::sin(roll / 2), std::cos(roll / 2));
    return qx * (qy * qz);
}

void Quaternion::createMatrix(Matrix& m) const {
    // Laid out column by column for Matrix's 4c + r order; the identity (0, 0, 0, 1) gives the
    // identity matrix, and only a unit quaternion gives a pure rotation.
    const float values[16] = {
        1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),     0,
        2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),     0,
        2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y), 0,
        0,                       0,                       0,                       1,
    };
    for (int i = 0; i < 16; ++i) m[i] = values[i];
}

} // namespace qen
