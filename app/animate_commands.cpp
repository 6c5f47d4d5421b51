// The Animate menu's commands and the timeline's operations: the keys, the
// time, and the playback.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <string>

#include <FL/Fl.H>

#include "app/main_window.h"
#include "app/modeler_application.h"
#include "app/state_files.h"
#include "app/timeline_window.h"
#include "model/control_values.h"
#include "view/modeler_view.h"

namespace {

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string numberText(double value)
{
    char text[32];
    auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

// A copy of the keys to change: the history's steps keep the one they share.
std::shared_ptr<Animation> copyOf(const Animation& a)
{
    return std::make_shared<Animation>(a);
}

}  // namespace

bool ModelerApplication::unkeyedChange() const
{
    return !keys->empty() && positionState() != positionStateOf(keys->evaluate(time));
}

void ModelerApplication::refreshTimeline()
{
    if (mainWindow && mainWindow->timeline)
        mainWindow->timeline->refresh();
}

void ModelerApplication::showAnimation(bool held)
{
    ModelerView* view = mainWindow->view;
    view->holdDrafts(held);
    if (!keys->empty())
        applyPositionState(positionStateOf(keys->evaluate(time)));
    else if (!held)
        view->redraw();  // the full frame after drafts
    refreshTimeline();
}

void ModelerApplication::showTime(double seconds, bool held)
{
    if (!std::isfinite(seconds))
        return;
    time = std::max(0.0, seconds);
    if (isPlaying) {
        // A playback goes on from the time given.
        playFrom = time;
        playStartedAt = steadySeconds();
    }
    showAnimation(held);
    // Where the user is belongs to the current step, as no step of its own.
    history.replaceCurrent(editState());
    showUndoState();
    if (!isPlaying)
        keepSession();  // the session comes back at this time
}

void ModelerApplication::replaceAnimation(std::shared_ptr<const Animation> changed)
{
    keys = std::move(changed);
    if (selected >= keys->keyCount())
        selected = -1;
    endAction();
}

void ModelerApplication::setKey()
{
    std::shared_ptr<Animation> changed = copyOf(*keys);
    int set = changed->setKey(time, poseOf(positionState()));
    if (set < 0) {
        showAlert(("Cannot set a key at " + numberText(time) + " s: the animation would make " +
                   Animation::frameLimitText(keys->fps()) + ".")
                      .c_str());
        return;
    }
    selected = set;
    // A key replaced within half a frame keeps its time: the time goes there,
    // so that what is shown is the key.
    time = changed->key(selected).time;
    nameStep("Set Key");
    replaceAnimation(changed);
}

void ModelerApplication::deleteKey()
{
    int index = keys->keyNear(time);
    if (index < 0)
        index = selected;
    if (index < 0 || index >= keys->keyCount())
        return;
    std::shared_ptr<Animation> changed = copyOf(*keys);
    changed->deleteKey(index);
    keys = changed;
    selected = -1;
    // With keys left the time shows their state; with none, what is shown stays.
    showAnimation(false);
    nameStep("Delete Key");
    endAction();
}

void ModelerApplication::previousKey()
{
    goToKey(keys->previousKey(time));
}

void ModelerApplication::nextKey()
{
    goToKey(keys->nextKey(time));
}

void ModelerApplication::goToKey(int index)
{
    if (index < 0)
        return;
    selected = index;
    showTime(keys->key(index).time);
}

void ModelerApplication::selectKey(int index)
{
    selected = index >= 0 && index < keys->keyCount() ? index : -1;
    refreshTimeline();
}

void ModelerApplication::dragKey(int index, double seconds)
{
    if (!beforeDrag)
        beforeDrag = keys;
    if (index < 0 || index >= beforeDrag->keyCount())
        return;
    // From the keys as the press found them, so that passing over another
    // key's place does not leave the keys reordered.
    std::shared_ptr<Animation> changed = copyOf(*beforeDrag);
    int moved = changed->moveKey(index, seconds);
    if (moved < 0) {
        // Another key holds that frame, or it is past the frame limit: the
        // key stays where it was shown.
        double snapped = changed->frameTime(changed->frameAt(seconds));
        if (!dragMetLimit && !Animation::withinFrameLimit(snapped, changed->fps())) {
            dragMetLimit = true;
            reportLine("A key cannot move to " + numberText(snapped) + " s: the animation would make " +
                       Animation::frameLimitText(changed->fps()) + ".");
        }
        return;
    }
    selected = moved;
    if (changed->key(moved).time == beforeDrag->key(index).time) {
        // Back where it was (or never left): what is shown changes only
        // when the keys did.
        if (keys != beforeDrag) {
            keys = beforeDrag;
            showAnimation(true);
        }
        return;
    }
    keys = changed;
    showAnimation(true);
}

void ModelerApplication::endKeyDrag()
{
    beforeDrag.reset();
    dragMetLimit = false;
    // The view replaces its draft with the full frame by itself.
    mainWindow->view->holdDrafts(false);
    nameStep("Move Key");
    endAction();
}

void ModelerApplication::setKeyMode(Interpolation mode)
{
    if (selected < 0 || selected >= keys->keyCount() || keys->key(selected).mode == mode)
        return;
    std::shared_ptr<Animation> changed = copyOf(*keys);
    changed->setMode(selected, mode);
    keys = changed;
    showAnimation(false);
    nameStep("Set Key Mode");
    endAction();
}

void ModelerApplication::setFrameRate(double fps)
{
    std::shared_ptr<Animation> changed = copyOf(*keys);
    if (!changed->setFps(fps) || changed->fps() == keys->fps()) {
        refreshTimeline();  // the field shows the rate kept
        if (std::isfinite(fps) && fps > 0 && fps <= Animation::kMaxFps && fps != keys->fps())
            showAlert(("Cannot set the frame rate to " + numberText(fps) + ": the keys would make " +
                       Animation::frameLimitText(fps) + ".")
                          .c_str());
        return;
    }
    keys = changed;
    if (isPlaying)
        play();  // on at the new rate from where it is
    nameStep("Set Frame Rate");
    endAction();
}

void ModelerApplication::openAnimation(const Animation& opened)
{
    if (isPlaying)
        pause();
    keys = std::make_shared<Animation>(opened);
    selected = -1;
    time = 0;
    showAnimation(false);
    nameStep("Open Animation");
    endAction();
}

void ModelerApplication::setLooping(bool on)
{
    loops = on;
    refreshTimeline();
}

void ModelerApplication::togglePlay()
{
    if (isPlaying)
        pause();
    else
        play();
}

void ModelerApplication::play()
{
    Fl::remove_timeout(onPlaybackTick);
    if (keys->empty() || keys->duration() <= 0) {
        isPlaying = false;
        showPlaying();
        return;
    }
    // At the end, Play starts over.
    if (!isPlaying && time >= keys->duration() - Animation::kTimeTolerance)
        showTime(0);
    isPlaying = true;
    playFrom = time;
    playStartedAt = steadySeconds();
    showPlaying();
    Fl::add_timeout(0.0, onPlaybackTick);
}

void ModelerApplication::pause()
{
    Fl::remove_timeout(onPlaybackTick);
    isPlaying = false;
    showTime(time);  // the full frame
    showPlaying();
}

void ModelerApplication::showPlaying()
{
    mainWindow->showPlaying(isPlaying);
    refreshTimeline();
}

void ModelerApplication::onPlaybackTick(void*)
{
    ModelerApplication* app = current();
    if (!app->isPlaying || app->keys->empty())
        return;
    const Animation& a = *app->keys;
    const double period = 1 / a.fps();
    // Real time: the frame the clock has reached, however many were missed.
    double t = app->playFrom + (steadySeconds() - app->playStartedAt);
    long long frame = static_cast<long long>(std::floor(t * a.fps() + 1e-6));
    const long long frames = a.frameCount();
    bool done = false;
    if (frame >= frames) {
        if (app->loops && frames > 0) {
            // On into the next lap; later frames count from its start.
            double lap = std::fmod(t, static_cast<double>(frames) * period);
            frame = std::min(frames - 1, static_cast<long long>(std::floor(lap * a.fps() + 1e-6)));
            app->playFrom = 0;
            app->playStartedAt = steadySeconds() - lap;
        } else {
            done = true;
        }
    }
    ModelerView* view = app->mainWindow->view;
    if (done) {
        // The end is the last key's time, on a frame or not.
        app->time = a.duration();
        app->isPlaying = false;
        app->showTime(app->time);
        app->showPlaying();
        return;
    }
    // While a menu is open (it holds the grab) or a button is held (a drag
    // of the user's own) the clock runs on but no frame is drawn, so that
    // the menu answers at once and the drag is not undone under the pointer.
    if (!Fl::grab() && !Fl::pushed()) {
        app->time = a.frameTime(frame);
        // Drafts where a full frame would not be shown before the next is due.
        app->showAnimation(view->lastStillFrameSeconds() > period);
    }
    Fl::repeat_timeout(period, onPlaybackTick);
}
