#include "view/framing.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

OrbitCamera framedCamera(const OrbitCamera& camera, const std::vector<Vector3>& points, double aspect)
{
    ViewAxes axes = axesOf(camera);
    if (axes.back.length() == 0)
        return camera;  // the eye on the look-at point: no direction to frame along
    const double tanV = std::tan(kViewFovDegrees / 2 * M_PI / 180) * (1 - kFrameMargin);
    const double tanH = tanV * aspect;

    // In the camera's axes (x right, y up, z back) a point is in view from an
    // eye at e when |x - ex| <= tanH (ez - z), and the same for y with tanV.
    // Both sides of each give a bound on ex -/+ tanH ez; the nearest eye
    // meets the tightest of them.
    const double inf = std::numeric_limits<double>::infinity();
    double hiX = -inf, loX = inf, hiY = -inf, loY = inf, maxZ = -inf, minZ = inf;
    for (const Vector3& p : points) {
        double x = dot(p, axes.right), y = dot(p, axes.up), z = dot(p, axes.back);
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            continue;
        hiX = std::max(hiX, x + tanH * z);
        loX = std::min(loX, x - tanH * z);
        hiY = std::max(hiY, y + tanV * z);
        loY = std::min(loY, y - tanV * z);
        maxZ = std::max(maxZ, z);
        minZ = std::min(minZ, z);
    }
    if (!(maxZ >= minZ))
        return camera;
    double ex = (hiX + loX) / 2, ey = (hiY + loY) / 2;
    double ez = std::max((hiX - loX) / (2 * tanH), (hiY - loY) / (2 * tanV));
    // Nothing nearer than the near plane, which would cut it off.
    ez = std::max(ez, maxZ + kViewNear * 1.01);
    // The eye is now as near as the tighter side allows; along the other
    // side the model's picture is narrower than the frame, and centred when
    // its two extremes are equally far from the middle. Each extreme of
    // (x - ex) / depth is monotonic in ex, so the balance is found by halving.
    auto centre = [&](double (*along)(const Vector3&, const ViewAxes&), double lo, double hi) {
        for (int step = 0; step < 48; ++step) {
            double mid = (lo + hi) / 2, top = -inf, bottom = inf;
            for (const Vector3& p : points) {
                double z = dot(p, axes.back), depth = ez - z, v = (along(p, axes) - mid) / depth;
                if (!std::isfinite(v))
                    continue;
                top = std::max(top, v);
                bottom = std::min(bottom, v);
            }
            (top + bottom > 0 ? lo : hi) = mid;
        }
        return (lo + hi) / 2;
    };
    auto alongRight = [](const Vector3& p, const ViewAxes& a) { return dot(p, a.right); };
    auto alongUp = [](const Vector3& p, const ViewAxes& a) { return dot(p, a.up); };
    double spanX = (hiX - loX) / 2 + 1, spanY = (hiY - loY) / 2 + 1;
    ex = centre(alongRight, ex - spanX, ex + spanX);
    ey = centre(alongUp, ey - spanY, ey + spanY);

    // The look-at point goes on the view's axis at the model's middle depth.
    double distance = ez - (maxZ + minZ) / 2;
    Vector3 eye = axes.right * static_cast<float>(ex) + axes.up * static_cast<float>(ey) +
                  axes.back * static_cast<float>(ez);
    Vector3 at = eye - axes.back * static_cast<float>(distance);
    OrbitCamera framed = camera;
    // The dolly keeps its sign: it says which side of the look-at point the eye is on.
    float dolly = static_cast<float>(camera.getDolly() > 0 ? distance : -distance);
    framed.restoreParameters(camera.getElevation(), camera.getAzimuth(), dolly, camera.getTwist(), at);
    framed.recompute();
    return framed;
}

void frameModel(OrbitCamera& camera, int width, int height)
{
    OrbitCamera start = camera;
    camera = framedCamera(start, collectModelPoints(start, width, height), frameAspect(width, height));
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
