// How far a pose is from another, in the units an application reads: the
// position in mm and the rotation as the angle of the rotation between them in
// rad; and the median, p99 and worst of many such errors. Shared by the host
// comparison programs against KDL.
#pragma once

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <kdl/frames.hpp>
#include <vector>

#include "../stats.h"
#include "mivo.h"

namespace bench
{

struct PoseError {
    double mm, rad;
};

// libmivo's pose (mm) as a KDL frame (m).
inline KDL::Frame to_frame(const TMatrix& a)
{
    return KDL::Frame(KDL::Rotation(a.n.x, a.o.x, a.a.x, a.n.y, a.o.y, a.a.y, a.n.z, a.o.z, a.a.z),
                      KDL::Vector(a.p.x * 1e-3, a.p.y * 1e-3, a.p.z * 1e-3));
}

inline PoseError pose_error(const KDL::Frame& a, const KDL::Frame& b)
{
    // The angle from the rotation's trace; near 0 and pi its cosine is too flat,
    // so the sine from the skew part is used with it.
    const KDL::Rotation r = a.M.Inverse() * b.M;
    const double c = (r(0, 0) + r(1, 1) + r(2, 2) - 1) / 2;
    const double sx = r(2, 1) - r(1, 2), sy = r(0, 2) - r(2, 0), sz = r(1, 0) - r(0, 1);
    const double s = sqrt(sx * sx + sy * sy + sz * sz) / 2;
    return {(a.p - b.p).Norm() * 1e3, atan2(s, c)};
}

inline PoseError pose_error(const TMatrix& a, const KDL::Frame& b)
{
    return pose_error(to_frame(a), b);
}

// The errors of one solver over many poses.
class Accuracy
{
public:
    void add(const PoseError& e)
    {
        mm_.push_back(e.mm);
        rad_.push_back(e.rad);
    }
    size_t count() const { return mm_.size(); }
    double mm(double q) const { return quantile(mm_, q); }
    double rad(double q) const { return quantile(rad_, q); }
    // One line: median, p99 and worst in mm and rad.
    void print(const char* name) const
    {
        printf("%-26s mm %9.2e %9.2e %9.2e   rad %9.2e %9.2e %9.2e  (%zu)\n", name, mm(0.5),
               mm(0.99), mm(1.0), rad(0.5), rad(0.99), rad(1.0), count());
    }
    static void print_header()
    {
        printf("%-26s    %9s %9s %9s       %9s %9s %9s\n", "accuracy", "median", "p99", "worst",
               "median", "p99", "worst");
    }

private:
    std::vector<double> mm_, rad_;
};

}  // namespace bench
