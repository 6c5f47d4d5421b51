#include "view/framing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "draw/draw_mesh.h"
#include "draw/model_mesh.h"
#include "model/box_model.h"

namespace {

// The camera's axes in world space, as applyViewingTransform builds them:
// right, up and back (from the look-at point toward the eye), and which side
// of the look-at point the eye is on along back (the dolly's sign).
struct ViewAxes {
    Vector3 right, up, back;
};

ViewAxes axesOf(const OrbitCamera& camera)
{
    OrbitCamera c = camera;
    c.recompute();
    Vector3 f = c.getLookAt() - c.getEyePosition();
    Vector3 s = Vector3::cross(f, c.getUpVector());
    Vector3 u = Vector3::cross(s, f);
    return ViewAxes{s.normalized(), u.normalized(), (-f).normalized()};
}

double dot(const Vector3& a, const Vector3& b)
{
    return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}

}  // namespace

double frameAspect(int width, int height)
{
    double aspect = height > 0 ? static_cast<double>(width) / static_cast<double>(height) : 1.0;
    return aspect > 0 ? aspect : 1.0;
}

std::vector<Vector3> modelPoints(const ModelMeshes& model)
{
    std::vector<Vector3> points;
    for (const ModelInstance& instance : model.instances) {
        const std::vector<float>& p = model.meshes[instance.mesh].mesh.positions;
        const double* m = instance.transform;  // column-major
        for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
            double x = p[i], y = p[i + 1], z = p[i + 2];
            points.emplace_back(static_cast<float>(m[0] * x + m[4] * y + m[8] * z + m[12]),
                                static_cast<float>(m[1] * x + m[5] * y + m[9] * z + m[13]),
                                static_cast<float>(m[2] * x + m[6] * y + m[10] * z + m[14]));
        }
    }
    return points;
}

std::vector<Vector3> collectModelPoints(OrbitCamera& camera, int width, int height)
{
    return modelPoints(collectModel([&] { drawModelFrame(camera, width, height); }));
}

namespace {

struct Axis {
    double a[3];
};

Axis combine(const Vector3& u, double k, const Vector3& z)
{
    return Axis{{u.x + k * z.x, u.y + k * z.y, u.z + k * z.z}};
}

// The largest a . p over one primitive's true surface, p in the world:
// its support function. A sphere (an ellipsoid once placed) gives
// a . centre + r |M^T a|; a cylinder is the hull of its two end discs, each
// a . centre + radius |(M^T a) in the disc's plane|; a box, its corners.
// NaN for a primitive that is not finite.
double support(const PrimitiveRecord& r, const Axis& axis)
{
    const double* m = r.modelview;  // column-major: column c is m[4c..4c+2], the place m[12..14]
    const double* a = axis.a;
    auto column = [&](int c) { return a[0] * m[4 * c] + a[1] * m[4 * c + 1] + a[2] * m[4 * c + 2]; };
    double cx = column(0), cy = column(1), cz = column(2), at = column(3);
    switch (r.kind) {
    case PrimitiveRecord::Sphere: return at + std::fabs(r.args[0]) * std::sqrt(cx * cx + cy * cy + cz * cz);
    case PrimitiveRecord::Cylinder: {
        double ring = std::sqrt(cx * cx + cy * cy);
        return std::max(at + std::fabs(r.args[1]) * ring, at + r.args[0] * cz + std::fabs(r.args[2]) * ring);
    }
    case PrimitiveRecord::Box:
        return at + std::max(0.0, r.args[0] * cx) + std::max(0.0, r.args[1] * cy) + std::max(0.0, r.args[2] * cz);
    case PrimitiveRecord::Mesh: {
        if (!r.mesh)
            break;
        double best = -std::numeric_limits<double>::infinity();
        const std::vector<float>& p = r.mesh->triangles().positions;
        for (std::size_t i = 0; i + 2 < p.size(); i += 3)
            best = std::max(best, at + cx * p[i] + cy * p[i + 1] + cz * p[i + 2]);
        return best;
    }
    }
    return std::nan("");
}

// The largest a . p over the model; -infinity for none.
double modelSupport(const std::vector<PrimitiveRecord>& records, const Axis& axis)
{
    double best = -std::numeric_limits<double>::infinity();
    for (const PrimitiveRecord& r : records) {
        double s = support(r, axis);
        if (std::isfinite(s))
            best = std::max(best, s);
    }
    return best;
}

// Along one side of the frame (u, the camera's right or up; z, back toward
// the eye) the model is inside a half-angle with tangent t seen from an eye
// at (e, ez) when, for every point, |u - e| <= t (ez - z); that is
// e + t ez >= hi and e - t ez <= lo with
struct Span {
    double hi, lo;  // hi = max(u + t z), lo = min(u - t z)
};

Span spanAt(const std::vector<PrimitiveRecord>& records, const Vector3& u, const Vector3& z, double t)
{
    return Span{modelSupport(records, combine(u, t, z)), -modelSupport(records, combine(-u, t, z))};
}

}  // namespace

std::vector<PrimitiveRecord> recordModel(OrbitCamera& camera, int width, int height)
{
    std::vector<PrimitiveRecord> records;
    setPrimitiveRecorder(&records, RecordMode::Only);
    drawModelFrame(camera, width, height);
    setPrimitiveRecorder(nullptr);
    return records;
}

OrbitCamera framedCamera(const OrbitCamera& camera, const std::vector<PrimitiveRecord>& records, double aspect)
{
    ViewAxes axes = axesOf(camera);
    if (axes.back.length() == 0)
        return camera;  // the eye on the look-at point: no direction to frame along
    const double tanV = std::tan(kViewFovDegrees / 2 * M_PI / 180) * (1 - kFrameMargin);
    const double tan[2] = {tanV * aspect, tanV};
    const Vector3 side[2] = {axes.right, axes.up};

    const double maxZ = modelSupport(records, combine(axes.back, 0, axes.back));
    const double minZ = -modelSupport(records, combine(-axes.back, 0, axes.back));
    if (!std::isfinite(maxZ) || !std::isfinite(minZ))
        return camera;
    // The nearest eye that meets both sides' bounds; nothing nearer than the
    // near plane, which would cut it off.
    Span span[2] = {spanAt(records, side[0], axes.back, tan[0]), spanAt(records, side[1], axes.back, tan[1])};
    double ez = std::max((span[0].hi - span[0].lo) / (2 * tan[0]), (span[1].hi - span[1].lo) / (2 * tan[1]));
    ez = std::max(ez, maxZ + kViewNear * 1.01);
    double e[2];
    for (int i = 0; i < 2; ++i) {
        // From there the model fills the tighter side; along the other it is
        // narrower than the frame and is centred: at the smallest tangent t
        // that holds it (hi(t) - lo(t) <= 2 t ez), its picture touches both
        // edges of [-t, t]. hi - lo - 2 t ez only falls as t grows.
        double low = 0, high = tan[i];
        for (int step = 0; step < 50; ++step) {
            double t = (low + high) / 2;
            Span s = spanAt(records, side[i], axes.back, t);
            (s.hi - s.lo <= 2 * t * ez ? high : low) = t;
        }
        Span s = spanAt(records, side[i], axes.back, high);
        e[i] = (s.hi + s.lo) / 2;
    }

    // The look-at point goes on the view's axis at the model's middle depth.
    double distance = ez - (maxZ + minZ) / 2;
    Vector3 eye =
        axes.right * static_cast<float>(e[0]) + axes.up * static_cast<float>(e[1]) + axes.back * static_cast<float>(ez);
    Vector3 at = eye - axes.back * static_cast<float>(distance);
    OrbitCamera framed = camera;
    // The dolly keeps its sign: it says which side of the look-at point the eye is on.
    float dolly = static_cast<float>(camera.getDolly() > 0 ? distance : -distance);
    framed.restoreParameters(camera.getElevation(), camera.getAzimuth(), dolly, camera.getTwist(), at);
    framed.recompute();
    return framed;
}

void frameModel(OrbitCamera& camera, int width, int height, bool withPlate)
{
    OrbitCamera start = camera;
    std::vector<PrimitiveRecord> records;
    std::vector<PartRecord> parts;
    setPrimitiveRecorder(&records, RecordMode::Only, withPlate ? nullptr : &parts);
    drawModelFrame(start, width, height);
    setPrimitiveRecorder(nullptr);
    if (!withPlate) {
        std::vector<PrimitiveRecord> model;
        for (const PrimitiveRecord& r : records) {
            int top = r.part;
            while (top >= 0 && parts[static_cast<std::size_t>(top)].parent >= 0)
                top = parts[static_cast<std::size_t>(top)].parent;
            if (top < 0 || parts[static_cast<std::size_t>(top)].name != "Plate")
                model.push_back(r);
        }
        if (!model.empty())
            records.swap(model);
    }
    camera = framedCamera(start, records, frameAspect(width, height));
}

float viewAxisDistance(float windowDepth)
{
    if (!(windowDepth < 1.0f))
        return std::numeric_limits<float>::infinity();
    // The perspective's depth inverted: n f / (f - d (f - n)).
    return static_cast<float>(kViewNear * kViewFar / (kViewFar - windowDepth * (kViewFar - kViewNear)));
}

OrbitCamera startUpCamera()
{
    return OrbitCamera();
}

Vector3 viewPosition(const OrbitCamera& camera, double aspect, const Vector3& point)
{
    OrbitCamera c = camera;
    c.recompute();
    ViewAxes axes = axesOf(c);
    Vector3 d = point - c.getEyePosition();
    double depth = -dot(d, axes.back);
    double tanV = std::tan(kViewFovDegrees / 2 * M_PI / 180);
    return Vector3(static_cast<float>(dot(d, axes.right) / (depth * tanV * aspect)),
                   static_cast<float>(dot(d, axes.up) / (depth * tanV)), static_cast<float>(depth));
}
