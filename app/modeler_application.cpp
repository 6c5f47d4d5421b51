#include "app/modeler_application.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Pack.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Value_Slider.H>

#include "app/control_slider.h"
#include "app/main_window.h"
#include "app/recent_files.h"
#include "app/session_store.h"
#include "app/state_files.h"
#include "app/timeline_window.h"
#include "app/view_posing.h"
#include "app/window_places.h"
#include "commands/animation_file.h"
#include "commands/model_files.h"
#include "draw/draw_state.h"
#include "draw/message_line.h"
#include "model/control_help.h"
#include "model/model.h"
#include "model/control_values.h"
#include "view/frame.h"
#include "view/framing.h"
#include "view/modeler_view.h"

namespace {
ModelerApplication* instance = nullptr;

// The keys as the session keeps them: the animation file's text with every
// number exact, or none.
std::string animationText(const Animation& keys)
{
    std::string text;
    char* bytes = nullptr;
    std::size_t size = 0;
    if (keys.empty())
        return text;
    if (std::FILE* f = open_memstream(&bytes, &size)) {
        writeAnimationStream(f, keys, KeyNumbers::Exact);
        if (std::fclose(f) == 0)
            text.assign(bytes, size);
    }
    std::free(bytes);
    return text;
}

// A session's keys; none when it kept none or they do not read as an
// animation (then cause says why).
std::shared_ptr<const Animation> animationOf(const std::string& text, std::string& cause)
{
    auto keys = std::make_shared<Animation>();
    if (text.empty())
        return keys;
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (!f || !readAnimationStream(f, "the session's keys", *keys, &cause, KeyNumbers::Exact)) {
        if (cause.empty())
            cause = "the session's keys cannot be read";
        keys = std::make_shared<Animation>();
    }
    if (f)
        std::fclose(f);
    return keys;
}

// As a close request: a modal window (an alert, a question, a file chooser)
// holds it until the user is done with it; a save runs to its end before the
// loop gets here.
void closeWhenIdle(void*)
{
    if (Fl::modal()) {
        Fl::add_timeout(0.25, closeWhenIdle);
        return;
    }
    if (instance && instance->mainWindow)
        instance->mainWindow->hideAll();
}

void onCloseSignal(int fd, void*)
{
    unsigned char bytes[16];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
    Fl::remove_timeout(closeWhenIdle);
    closeWhenIdle(nullptr);
}
}  // namespace

ModelerApplication* ModelerApplication::current()
{
    if (!instance)
        instance = new ModelerApplication();
    return instance;
}

void ModelerApplication::destroy()
{
    delete instance;
    instance = nullptr;
}

ModelerApplication::ModelerApplication() = default;

namespace {
void frameOnceShown(void* data);
}

ModelerApplication::~ModelerApplication()
{
    Fl::remove_timeout(onAnimationTick);
    Fl::remove_timeout(closeWhenIdle);
    Fl::remove_timeout(onPlaybackTick);
    Fl::remove_timeout(frameOnceShown);
    delete mainWindow;
    delete[] labelBoxes;
    delete[] sliders;
}

namespace {

// One control's label and slider, hidden until the Controls list selects it.
void addControl(ModelerApplication& app, int i, const ControlSpec& spec, const std::string& tooltip, int w)
{
    // A robot's joint may be named anything: one line, shown literally (the
    // list reads formatting codes at a line's start, which "@." ends; a label
    // reads "@@" as '@').
    const std::string shown = oneLineText(spec.name);
    app.mainWindow->controlList->add((shown[0] == '@' ? "@." + shown : shown).c_str());

    std::string label;
    for (char c : shown)
        label += c == '@' ? std::string("@@") : std::string(1, c);
    Fl_Box* box = new Fl_Box(0, 0, w, 20);
    box->copy_label(label.c_str());
    box->labelsize(10);
    box->box(FL_FLAT_BOX);
    box->hide();
    app.labelBoxes[i] = box;

    ControlSlider* slider = new ControlSlider(0, 0, w, 20);
    slider->type(FL_HOR_SLIDER);
    slider->bounds(spec.minimum, spec.maximum);
    slider->step(spec.step);
    slider->value(spec.value);
    slider->hide();
    slider->callback(ModelerApplication::onSliderChanged, reinterpret_cast<void*>(static_cast<fl_intptr_t>(i)));
    // The release ends a drag: one undo step.
    slider->when(FL_WHEN_CHANGED | FL_WHEN_RELEASE);
    slider->onDoubleClick = ModelerApplication::onSliderDoubleClicked;
    if (!tooltip.empty())
        slider->copy_tooltip(tooltip.c_str());
    app.sliders[i] = slider;
}

}  // namespace

void ModelerApplication::setup(ViewFactory factory, ControlSpec* specs, int n)
{
    animationEnabled = false;
    count = n;
    mainWindow = new MainWindow();
    mainWindow->commands = this;
    labelBoxes = new Fl_Box*[n > 0 ? n : 1];
    sliders = new Fl_Value_Slider*[n > 0 ? n : 1];
    std::vector<double> values;

    int w = mainWindow->sliderPack->w();
    const std::vector<ModelControl>& table = shownModel().controls();
    mainWindow->sliderPack->begin();
    for (int i = 0; i < n; ++i) {
        std::size_t row = static_cast<std::size_t>(i);
        addControl(*this, i, specs[i], row < table.size() ? table[row].tooltip : std::string(), w);
        values.push_back(specs[i].value);
    }
    mainWindow->sliderPack->end();
    startValues = values;
    ControlValues::current()->assign(std::move(values));

    Fl_Double_Window* modelWindow = mainWindow->modelWindow;
    modelWindow->remove(mainWindow->view);
    delete mainWindow->view;
    modelWindow->begin();
    mainWindow->view = factory(0, 0, modelWindow->w(), modelWindow->h(), nullptr);
    modelWindow->resizable(mainWindow->view);
    modelWindow->end();
    mainWindow->view->callback(onCameraDragEnded);
    mainWindow->view->when(FL_WHEN_RELEASE);
    posing = std::make_unique<ViewPosing>(*this, *mainWindow);
    mainWindow->view->tool = posing.get();

    history.reset(editState());
    showUndoState();
}

int ModelerApplication::execute()
{
    if (count == -1) {
        std::fputs("ERROR: ModelerApplication must be initialized before Run()!\n", stderr);
        return -1;
    }
    Fl::visual(FL_DOUBLE);
    // Undo goes back as far as the state the program starts with, whatever
    // was applied between setup and now.
    history.reset(editState());
    showUndoState();
    // What is kept between runs belongs to a running program, not to the
    // tests and tools that set the application up.
    sessionStore = std::make_unique<SessionStore>();
    sessionWriter = std::make_unique<SessionWriter>(*sessionStore);
    sessionChanged = false;
    mainWindow->keepRecentFiles(std::make_unique<RecentFiles>());
    mainWindow->placeWindows(readWindowPlaces(stateDirectory()));
    mainWindow->show();
    Fl::add_timeout(0.0, onAnimationTick);
    int result = Fl::run();
    std::string cause;
    if (ensureDirectory(stateDirectory()) && !writeWindowPlaces(stateDirectory(), mainWindow->places(), &cause))
        reportLine("the windows' places are not kept: " + cause);
    // The state at exit, if this run changed anything; the writer's end
    // waits for the disk.
    if (sessionChanged)
        keepSession();
    sessionWriter.reset();
    sessionStore.reset();
    return result;
}

void ModelerApplication::keepSession()
{
    if (!sessionWriter || !mainWindow)
        return;
    sessionChanged = true;
    const DrawState* d = DrawState::current();
    SessionState state = SessionState::of(*mainWindow->view->camera, ControlValues::current()->values(),
                                          static_cast<DrawMode>(d->mode), static_cast<Quality>(d->quality));
    if (!shownModel().builtIn()) {
        state.model = referenceTo(shownModel().path(), "").absolute;
        for (const ModelControl& c : shownModel().controls())
            state.names.push_back(c.name);
    }
    state.time = time;
    // The keys are never changed in place (an edit makes new ones), so the
    // writer's thread may write them out.
    std::shared_ptr<const Animation> shown = keys;
    sessionWriter->submit(std::move(state), [shown](SessionState& s) { s.animation = animationText(*shown); });
}

void ModelerApplication::settingsChanged()
{
    keepSession();
}

bool ModelerApplication::recoverLastSession()
{
    SessionState s;
    if (!sessionStore || !sessionStore->findRecoverable(&s))
        return false;
    // The session's model first: its keys and controls are by its names.
    if (s.model.empty()) {
        showBuiltIn();
    } else if (shownModel().builtIn() || referenceTo(shownModel().path(), "").absolute != s.model) {
        std::string cause;
        if (!openModel(s.model, &cause)) {
            showAlert(("Cannot recover the last session.\n" + cause).c_str());
            return true;
        }
    }
    std::vector<double> controls = s.pose.controls;
    if (!s.model.empty()) {
        NamedPose named;
        for (std::size_t i = 0; i < s.names.size(); ++i)
            named.values.push_back(NamedPose::Value{s.names[i], s.pose.controls[i], 0});
        std::vector<std::string> notes;
        controls = named.applyTo(shownModel().controls(), "the last session", &notes).controls;
        for (const std::string& line : notes)
            reportLine(line);
    }
    // The keys, the time and the state are the one step.
    if (isPlaying)
        pause();
    std::string keysLost;
    keys = animationOf(s.animation, keysLost);
    time = std::isfinite(s.time) && s.time > 0 ? s.time : 0;
    selected = -1;
    s.restoreCamera(*mainWindow->view->camera);
    ControlValues::current()->assign(controls);
    syncSliders();
    // Settings, not a step.
    selectMode(s.style);
    selectQuality(s.quality);
    mainWindow->showSettings(s.style, s.quality);
    // The state as it was, bit for bit: at a key's time with no change of
    // its own, it is the key, as the keys and the time are exact too.
    mainWindow->view->redraw();
    nameStep("Recover Last Session");
    endAction();
    keepSession();
    if (!keys->empty())
        mainWindow->timeline->show();
    if (!keysLost.empty())
        showAlert("The last session's keys cannot be restored; the rest of it is.", keysLost);
    return true;
}

void ModelerApplication::report(const std::string& line)
{
    if (!mainWindow)
        return;
    // One line, and '@' as itself (a label reads "@@" as one).
    std::string text;
    for (char c : line) {
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
        text += c;
        if (c == '@')
            text += c;
    }
    mainWindow->statusLine->copy_label(text.c_str());
    mainWindow->statusLine->redraw();
}

void ModelerApplication::closeOnSignals(int fd)
{
    Fl::add_fd(fd, FL_READ, onCloseSignal);
}

namespace {

// Polls until the view has drawn once: framing records a frame in its context.
void frameOnceShown(void* data)
{
    ModelerApplication* app = static_cast<ModelerApplication*>(data);
    ModelerView* v = app->mainWindow ? app->mainWindow->view : nullptr;
    if (!v)
        return;
    if (!v->shown() || !v->valid()) {
        Fl::repeat_timeout(0.05, frameOnceShown, data);
        return;
    }
    v->make_current();
    frameModel(*v->camera, v->w(), v->h(), shownModel().builtIn());
    v->redraw();
    app->startNewHistory();
}

}  // namespace

void ModelerApplication::buildControls()
{
    Fl_Pack* pack = mainWindow->sliderPack;
    for (int i = 0; i < count; ++i) {
        pack->remove(labelBoxes[i]);
        pack->remove(sliders[i]);
        delete labelBoxes[i];
        delete sliders[i];
    }
    delete[] labelBoxes;
    delete[] sliders;
    mainWindow->controlList->clear();

    const std::vector<ModelControl>& table = shownModel().controls();
    count = static_cast<int>(table.size());
    labelBoxes = new Fl_Box*[count > 0 ? count : 1];
    sliders = new Fl_Value_Slider*[count > 0 ? count : 1];
    int w = pack->w();
    pack->begin();
    for (int i = 0; i < count; ++i) {
        const ModelControl& c = table[static_cast<std::size_t>(i)];
        ControlSpec spec(c.name.c_str(), static_cast<float>(c.minimum), static_cast<float>(c.maximum),
                         static_cast<float>(c.step), static_cast<float>(c.start));
        addControl(*this, i, spec, c.tooltip, w);
    }
    pack->end();
    mainWindow->sliderScroll->scroll_to(0, 0);
    startValues = startControlValues();
    syncSliders();
    mainWindow->controlPanel->redraw();
}

void ModelerApplication::modelShown()
{
    if (isPlaying)
        pause();
    buildControls();
    keys = std::make_shared<Animation>();
    time = 0;
    selected = -1;
    releasedControl = -1;
    refreshTimeline();
    mainWindow->modelChanged();
    ModelerView* v = mainWindow->view;
    if (shownModel().builtIn()) {
        // The figure as the program starts with it.
        *v->camera = startUpCamera();
        v->redraw();
        startNewHistory();
    } else if (v->shown()) {
        // Framed now, not once the view has drawn: a file opened next (a
        // position file, a session) sets the camera after this.
        v->make_current();
        if (!v->valid())
            setLastingGlState();  // as the view's own draw would
        frameModel(*v->camera, v->w(), v->h());
        v->redraw();
        startNewHistory();
    } else {
        startNewHistory();
        frameWhenShown();
    }
    keepSession();
}

bool ModelerApplication::openModel(const std::string& path, std::string* cause)
{
    std::vector<std::string> notes;
    if (!loadModelFile(path, loadOptions, cause, &notes))
        return false;
    for (const std::string& line : notes)
        reportLine(line);
    modelShown();
    return true;
}

void ModelerApplication::showBuiltIn()
{
    if (shownModel().builtIn())
        return;
    showBuiltInModel();
    modelShown();
}

void ModelerApplication::frameWhenShown()
{
    Fl::add_timeout(0.0, frameOnceShown, this);
}

void ModelerApplication::startNewHistory()
{
    history.reset(editState());
    if (mainWindow)
        showUndoState();
}

unsigned int ModelerApplication::controlCount() const
{
    return static_cast<unsigned int>(ControlValues::current()->count());
}

double ModelerApplication::readControl(int index) const
{
    return ControlValues::current()->value(index);
}

void ModelerApplication::writeControl(int index, double value)
{
    ControlValues::current()->setValue(index, value);  // stored as given: no clamp, no rounding
    if (sliders && index >= 0 && index < count)
        sliders[index]->value(value);
}

void ModelerApplication::syncSliders()
{
    const ControlValues* values = ControlValues::current();
    for (int i = 0; sliders && i < count; ++i)
        sliders[i]->value(values->value(i));
}

void ModelerApplication::revealControl(int index)
{
    labelBoxes[index]->show();
    sliders[index]->show();
    mainWindow->showSliderHint(false);
    mainWindow->controlPanel->redraw();
}

void ModelerApplication::concealControl(int index)
{
    labelBoxes[index]->hide();
    sliders[index]->hide();
    bool any = false;
    for (int i = 0; i < count && !any; ++i)
        any = sliders[i]->visible() != 0;
    mainWindow->showSliderHint(!any);
    mainWindow->controlPanel->redraw();
}

void ModelerApplication::onSliderChanged(Fl_Widget* widget, void* data)
{
    int index = static_cast<int>(reinterpret_cast<fl_intptr_t>(data));
    double value = static_cast<Fl_Value_Slider*>(widget)->value();
    bool moved = !(ControlValues::current()->value(index) == value);
    ControlValues::current()->setValue(index, value);
    ModelerApplication* app = current();
    // Only a new value needs a new picture (the release may bring the last
    // move; the view itself replaces a draft after the drag).
    if (moved)
        app->mainWindow->view->redraw();
    // The release after a drag ends the action.
    if (Fl::event() == FL_RELEASE) {
        bool step = app->editState() != app->history.current();
        app->endAction();
        if (step)
            app->releasedControl = index;  // a double click may amend this step
        return;
    }
    // A key (or the wheel) changes a slider in one go.
    if (Fl::event() != FL_PUSH && Fl::event() != FL_DRAG)
        app->endAction();
}

void ModelerApplication::onSliderDoubleClicked(ControlSlider* slider)
{
    current()->resetControlToStart(static_cast<int>(reinterpret_cast<fl_intptr_t>(slider->user_data())));
}

void ModelerApplication::onAnimationTick(void*)
{
    ModelerApplication* app = current();
    double next = 0.025;
    if (app->mainWindow && app->animationEnabled) {
        ModelerView* view = app->mainWindow->view;
        // Nothing in the scene changes with time, so the view shows its last
        // frame again unless something else changed it. No frame while a
        // menu is open (it holds the grab), and as much time between frames
        // as the last one took, so that the menus and the pointer always
        // find the program waiting for them.
        if (!Fl::grab())
            view->redrawUnchanged();
        if (view->lastFrameSeconds() > next)
            next = view->lastFrameSeconds();
    } else if (app->mainWindow) {
        app->mainWindow->view->forgetKeptFrame();
    }
    Fl::add_timeout(next, onAnimationTick);
}
