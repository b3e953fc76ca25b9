#pragma once

#include "oscillator_steps.h"

// Peak response of a damped single-degree-of-freedom oscillator to a piecewise-linear ground
// acceleration, stepped in closed form: the exact routines, in the 80-bit extended format. ACC and TIM
// are indexed from 1; RMAX[1..3] receives the largest relative displacement (cm), relative velocity
// (cm/sec) and absolute acceleration (cm/sec**2), TMAX[1..3] their times. TMAX is the caller's: a call
// with no step leaves it as it was, so that it shows the times of the previous call.

// Uniform step DT.
void CMPMAX(float TSTART, int NSTEP, const float ACC[], float OMEGA, float OMEGA2, float OMEGA3, float OMEGAD,
            float DAMP, float DT, float RMAX[4], float TMAX[4]);

// Points at their own times TIM, each interval cut into substeps of about a tenth of the period or
// less.
void UCMPMX(float TSTART, int NSTEP, const float ACC[], const float TIM[], float PER, float OMEGA, float OMEGA2,
            float OMEGA3, float OMEGAD, float DAMP, float RMAX[4], float TMAX[4]);

// Slot of an interval's coefficients in a table of COEFFICIENT_SLOTS.
constexpr int COEFFICIENT_SLOTS = 16;
int CoefficientSlot(float DTI, int NSUB);
