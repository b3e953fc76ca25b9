#pragma once

// Peak response of a damped single-degree-of-freedom oscillator to a piecewise-linear ground
// acceleration, stepped in closed form. ACC and TIM are indexed from 1; RMAX[1..3] receives the largest
// relative displacement (cm), relative velocity (cm/sec) and absolute acceleration (cm/sec**2).
// Each routine keeps the times of its maxima (TMAX[1..3]) for the whole run; a call with no step
// leaves them as the previous call set them.

// Uniform step DT. Writes its line of times to the report.
void CMPMAX(const float& TSTART, const int& NSTEP, const float ACC[], const float& PER, const float& OMEGA,
            const float& OMEGA2, const float& OMEGA3, const float& OMEGAD, const float& DAMP, const float& DT,
            float RMAX[4]);

// Points at their own times TIM, each interval cut into substeps of about a tenth of the period or
// less. Writes its line of times to the report.
void UCMPMX(const float& TSTART, const int& NSTEP, const float ACC[], const float TIM[], const float& PER,
            const float& OMEGA, const float& OMEGA2, const float& OMEGA3, const float& OMEGAD,
            const float& DAMP, float RMAX[4]);

// The computations alone, without the report line, on a TMAX array of the caller's.
void CMPMAX_STEPS(float TSTART, int NSTEP, const float ACC[], float OMEGA, float OMEGA2, float OMEGA3,
                  float OMEGAD, float DAMP, float DT, float RMAX[4], float TMAX[4]);
void UCMPMX_STEPS(float TSTART, int NSTEP, const float ACC[], const float TIM[], float PER, float OMEGA,
                  float OMEGA2, float OMEGA3, float OMEGAD, float DAMP, float RMAX[4], float TMAX[4]);

// Substeps of an interval of (unrounded) length DTI at period PER.
int SUBSTEPS(long double DTI, float PER);

// The times each routine keeps across calls (TMAX[1..3]).
float* CMPMAX_TIMES();
float* UCMPMX_TIMES();

// The report lines of the two routines, with the period and the times of the maxima.
void WRITE_CMPMAX_LINE(float PER, const float TMAX[4]);
void WRITE_UCMPMX_LINE(float PER, const float TMAX[4]);

// Slot of an interval's coefficients in a table of COEFFICIENT_SLOTS.
constexpr int COEFFICIENT_SLOTS = 16;
int COEFFICIENT_SLOT(float DTI, int NSUB);

constexpr char CMPMAX_LINE_FMT[] =
    "(' CMPMAX PER = ',F6.3,5X,'TIMES FOR MAXIMA --',3X,'TD =',F8.4,3X,'TV =',F8.4,3X,'TA =',F8.4)";
constexpr char UCMPMX_LINE_FMT[] =
    "(' UCMPMX PER = ',F6.3,5X,'TIMES FOR MAXIMA --',3X,'TD = ',F8.4,'   TV = ',F8.4,'   TA = ',F8.4)";
