// A rotation as (x, y, z, w), w the scalar part; never normalised behind the caller's back.
#pragma once

namespace qen {

class Matrix;

class Quaternion {
public:
    float x = 0, y = 0, z = 0, w = 1;

    Quaternion() = default;
    Quaternion(float qx, float qy, float qz, float qw) : x(qx), y(qy), z(qz), w(qw) {}

    // Roll about z first, then yaw about y, then pitch about x (radians): Qx · Qy · Qz.
    static Quaternion fromAngles(float pitch, float yaw, float roll);
    // Writes the rotation matrix of this quaternion into m.
    void createMatrix(Matrix& m) const;
    Quaternion conjugate() const { return {-x, -y, -z, w}; }
    // The Hamilton product this · q; inline, as animation keys are built with it by the thousand.
    Quaternion operator*(const Quaternion& q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
                w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
    }
};

} // namespace qen
