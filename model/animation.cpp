#include "model/animation.h"

const char* interpolationName(Interpolation mode)
{
    switch (mode) {
    case Interpolation::Smooth:
        return "smooth";
    case Interpolation::Step:
        return "step";
    case Interpolation::Linear:
        break;
    }
    return "linear";
}

bool parseInterpolation(const std::string& name, Interpolation& mode)
{
    for (Interpolation m : {Interpolation::Linear, Interpolation::Smooth, Interpolation::Step})
        if (name == interpolationName(m)) {
            mode = m;
            return true;
        }
    return false;
}

bool Animation::setFps(double) { return false; }
int Animation::setKey(double, const Pose&, Interpolation) { return -1; }
int Animation::setKey(double, const Pose&) { return -1; }
void Animation::deleteKey(int) {}
int Animation::moveKey(int, double) { return -1; }
void Animation::setMode(int, Interpolation) {}
void Animation::setControlInEveryKey(int, double) {}
int Animation::keyAt(double) const { return -1; }
int Animation::keyNear(double) const { return -1; }
int Animation::previousKey(double) const { return -1; }
int Animation::nextKey(double) const { return -1; }
double Animation::duration() const { return 0; }
long long Animation::frameCount() const { return 0; }
long long Animation::frameAt(double) const { return 0; }
Pose Animation::evaluate(double) const { return Pose(); }
