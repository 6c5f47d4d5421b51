// Start-up shared by the program, its tests, fuzzers and benchmarks.
//
//   startModel()       the control store at the table's defaults: all a run
//                      with no window needs before its GL context; no toolkit
//                      call, no display
//   openDisplay(n)     the X display for the toolkit, tried n times 100 ms
//                      apart (many processes may start at once)
//   startModeler()     the application set up with the model's controls and
//                      view; windows built, not shown
//   showModeler(...)   shows the windows and waits for the view; its context
//                      is then current, with its lasting state
//   resetControls()    every control back to its default, sliders included
//   modelerView()      the application's view; nullptr before startModeler
#pragma once

class ModelerView;

void startModel();

// False when no display could be opened; the caller says so its own way.
bool openDisplay(int attempts = 1);

void startModeler();

// Waits at most timeoutSeconds for the view to be shown and, when
// waitForFirstDraw, for the toolkit to have drawn it once. False on timeout.
bool showModeler(double timeoutSeconds, bool waitForFirstDraw);

void resetControls();

ModelerView* modelerView();
