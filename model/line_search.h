// The one-dimensional search the drags' solvers share.
//
//   goldenMinimum(f, a, b, steps)   where f is least on [a, b], for an f
//                                   with one dip there (golden-section
//                                   search: the interval shrinks by 0.618
//                                   a step)
#pragma once

#include <cmath>

template <typename F>
double goldenMinimum(const F& f, double a, double b, int steps)
{
    const double g = (std::sqrt(5.0) - 1) / 2;
    for (int i = 0; i < steps; ++i) {
        double m1 = b - g * (b - a), m2 = a + g * (b - a);
        if (f(m1) < f(m2))
            b = m2;
        else
            a = m1;
    }
    return (a + b) / 2;
}
