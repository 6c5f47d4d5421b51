// One slider control: its name and its bounds, step and initial value.
#pragma once

struct ControlSpec {
    // 127 characters and the terminating NUL; a longer name is cut to fit.
    char name[128];
    float minimum = 0.0f;
    float maximum = 1.0f;
    float step = 0.1f;
    float value = 0.0f;

    ControlSpec() = default;  // name is unset until assigned
    ControlSpec(const char* name, float minimum, float maximum, float step, float value);
    ControlSpec(const ControlSpec& other);
    ControlSpec& operator=(const ControlSpec& other);

    void assign(const char* name, float minimum, float maximum, float step, float value);
};
