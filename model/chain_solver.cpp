/*
 * Moves a chain's tip toward a target by repeated damped steps. Each round builds the frames from
 * the current joint values, derives how the tip moves per joint, and solves a 3x3 system for a
 * step. A step is kept only if it brings the tip strictly nearer after clamping, so the distance
 * never grows from round to round. The frame helpers compose placements from the base outward, and
 * the solver relies on that order.
 */
#include "model/chain_solver.h"

#include <algorithm>
#include <cmath>

namespace {

using Vec = std::array<double, 3>;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm(const Vec& a) { return std::sqrt(dot(a, a)); }

// The value is a length along the axis or an angle in radians about it; both readings need a unit
// axis.
RigidFrame motion(const ChainJoint& j, double value)
{
    if (j.kind == ChainJoint::Prismatic)
        return RigidFrame::moved(j.axis[0] * value, j.axis[1] * value, j.axis[2] * value);
    return RigidFrame::turned(j.axis, value);
}

// Fits the list to the chain: missing values become 0 and surplus ones are dropped. Each limit
// pair needs lower <= upper, as std::clamp requires.
std::vector<double> withinLimits(const Chain& chain, std::vector<double> q)
{
    q.resize(chain.joints.size(), 0);
    for (std::size_t i = 0; i < q.size(); ++i) {
        const ChainJoint& j = chain.joints[i];
        // Clamping would let a NaN through, so a non-finite value restarts at the allowed value
        // nearest 0: limits 0.5 to 2 give 0.5.
        if (!std::isfinite(q[i]))
            q[i] = std::clamp(0.0, j.lower, j.upper);
        q[i] = std::clamp(q[i], j.lower, j.upper);
    }
    return q;
}

// Solves the symmetric positive definite 3x3 system a x = b (Cramer's rule;
// a is J J^T + damping, never singular while damping > 0).
Vec solve3(const double a[9], const Vec& b)
{
    double det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
                 a[2] * (a[3] * a[7] - a[4] * a[6]);
    Vec x{0, 0, 0};
    // Written as a negation so that a NaN determinant is caught as well. The zero result makes a
    // step that changes nothing, which the caller counts as failed and answers with more damping.
    if (!(std::fabs(det) > 0))
        return x;
    for (int c = 0; c < 3; ++c) {
        double m[9];
        std::copy(a, a + 9, m);
        // Cramer's rule: unknown c is the determinant with column c replaced by b, divided by det.
        for (int r = 0; r < 3; ++r)
            m[3 * r + c] = b[static_cast<std::size_t>(r)];
        x[static_cast<std::size_t>(c)] = (m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                                          m[2] * (m[3] * m[7] - m[4] * m[6])) / det;
    }
    return x;
}

}  // namespace

RigidFrame RigidFrame::moved(double x, double y, double z)
{
    RigidFrame f;
    f.translation = {x, y, z};
    return f;
}

RigidFrame RigidFrame::turned(const std::array<double, 3>& a, double angle)
{
    // Rodrigues' formula, valid only for a unit axis. A quarter turn about z has c = 0, s = 1, t =
    // 1 and takes x to y.
    double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    RigidFrame f;
    f.rotation = {t * a[0] * a[0] + c,        t * a[0] * a[1] - s * a[2], t * a[0] * a[2] + s * a[1],
                  t * a[0] * a[1] + s * a[2], t * a[1] * a[1] + c,        t * a[1] * a[2] - s * a[0],
                  t * a[0] * a[2] - s * a[1], t * a[1] * a[2] + s * a[0], t * a[2] * a[2] + c};
    return f;
}

RigidFrame RigidFrame::then(const RigidFrame& inner) const
{
    RigidFrame f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += rotation[3 * r + k] * inner.rotation[3 * k + c];
            f.rotation[3 * r + c] = sum;
        }
    // The inner offset is turned by this rotation before this translation is added, so the result
    // applies inner first.
    f.translation = apply(inner.translation);
    return f;
}

std::array<double, 3> RigidFrame::apply(const std::array<double, 3>& p) const
{
    Vec out = turn(p);
    return {out[0] + translation[0], out[1] + translation[1], out[2] + translation[2]};
}

std::array<double, 3> RigidFrame::turn(const std::array<double, 3>& d) const
{
    return {rotation[0] * d[0] + rotation[1] * d[1] + rotation[2] * d[2],
            rotation[3] * d[0] + rotation[4] * d[1] + rotation[5] * d[2],
            rotation[6] * d[0] + rotation[7] * d[1] + rotation[8] * d[2]};
}

std::vector<RigidFrame> chainFrames(const Chain& chain, const std::vector<double>& q)
{
    std::vector<RigidFrame> frames;
    RigidFrame f = chain.base;
    for (std::size_t i = 0; i < chain.joints.size(); ++i) {
        // The fixed origin comes before the motion, so a joint moves about its own placed axis. A
        // joint without a value counts as 0, here without regard to its limits.
        f = f.then(chain.joints[i].origin).then(motion(chain.joints[i], i < q.size() ? q[i] : 0));
        frames.push_back(f);
    }
    return frames;
}

std::array<double, 3> chainTip(const Chain& chain, const std::vector<double>& q)
{
    std::vector<RigidFrame> frames = chainFrames(chain, q);
    return frames.empty() ? chain.base.apply(chain.tip) : frames.back().apply(chain.tip);
}

ReachSolution solveReach(const Chain& chain, const std::vector<double>& start, const Vec& target,
                         const ReachOptions& options)
{
    ReachSolution s;
    s.values = withinLimits(chain, start);
    const std::size_t n = chain.joints.size();
    Vec tip = chainTip(chain, s.values);
    s.distance = norm(sub(target, tip));
    // With no joints or a non-finite distance no step can help; the clamped start goes back with
    // zero iterations.
    if (n == 0 || !std::isfinite(s.distance))
        return s;

    // The chain's reach sets the scale of the damping and of the longest step.
    double scale = norm(sub(chain.base.apply({0, 0, 0}), tip));
    // A straight chain from the base with link offsets 0 and 1 and a tip at 1 gives 2 + 1 + 1 = 4,
    // so damping starts at 0.04.
    for (const ChainJoint& j : chain.joints)
        scale += norm(j.origin.translation);
    scale += norm(chain.tip);
    if (!(scale > 0))
        scale = 1;
    double damping = 1e-2 * scale;  // Levenberg-Marquardt: grows on a failed step, shrinks on a good one

    std::vector<Vec> columns(n);
    for (; s.iterations < options.maxIterations && s.distance > options.tolerance; ++s.iterations) {
        // The Jacobian of the tip, in the world, with a joint pressed
        // against a limit by the error left out (it cannot move that way).
        std::vector<RigidFrame> frames = chainFrames(chain, s.values);
        Vec error = sub(target, tip);
        RigidFrame before = chain.base;
        for (std::size_t i = 0; i < n; ++i) {
            const ChainJoint& j = chain.joints[i];
            RigidFrame at = before.then(j.origin);
            Vec axis = at.turn(j.axis);
            // The tip's velocity per unit of joint value: the axis itself for a slide, axis cross
            // lever arm for a turn. A turn leaves its own origin in place, so the frame after the
            // motion gives the right pivot.
            Vec column = j.kind == ChainJoint::Prismatic ? axis : cross(axis, sub(tip, frames[i].translation));
            double push = dot(column, error);
            // The sign of push tells which way the joint would move to reduce the error. At its
            // upper limit a joint with positive push is left out, but with negative push it may
            // still move back.
            bool pinned = (s.values[i] <= j.lower && push < 0) || (s.values[i] >= j.upper && push > 0);
            columns[i] = pinned ? Vec{0, 0, 0} : column;
            before = frames[i];
        }
        bool improved = false;
        for (int attempt = 0; attempt < 30 && !improved; ++attempt) {
            double a[9] = {};
            for (const Vec& c : columns)
                for (int r = 0; r < 3; ++r)
                    for (int k = 0; k < 3; ++k)
                        a[3 * r + k] += c[static_cast<std::size_t>(r)] * c[static_cast<std::size_t>(k)];
            // Indices 0, 4 and 8 are the diagonal. The added square keeps the system solvable even
            // when every column is zero.
            for (int d = 0; d < 3; ++d)
                a[4 * d] += damping * damping;
            Vec y = solve3(a, error);
            std::vector<double> next = s.values;
            // Multiplying back by the transposed Jacobian gives the joint step, so the system
            // solved stays 3x3 however many joints there are.
            for (std::size_t i = 0; i < n; ++i)
                next[i] += dot(columns[i], y);
            // Clamping comes before measuring, so the distance compared belongs to the values that
            // would be stored.
            next = withinLimits(chain, next);
            Vec nextTip = chainTip(chain, next);
            double distance = norm(sub(target, nextTip));
            // A NaN distance fails this test too and leads to a shorter, more damped try.
            if (distance < s.distance) {
                s.values = next;
                tip = nextTip;
                s.distance = distance;
                // The floor keeps damping above zero; from zero, multiplying by 4 could never
                // raise it again.
                damping = std::max(damping * 0.3, 1e-9 * scale);
                improved = true;
            } else {
                damping *= 4;
            }
        }
        // Leaving here skips the loop's increment, so iterations counts only the rounds that
        // improved.
        if (!improved)
            break;  // as near as it can get from here
    }
    return s;
}
