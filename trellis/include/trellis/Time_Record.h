// Time_Record: a stopwatch over the high-resolution performance counter. Results in seconds.
#pragma once

#include <cstdint>

class Time_Record {
public:
    /// Reads the counter frequency; start and end are now.
    Time_Record();
    /// Start := now.
    void Start_Record();
    /// End := now; returns end - start in whole seconds.
    int End_Record();
    /// End - start in whole seconds.
    int Get_Time() const;
    double Get_Time_d() const;
    /// Whole seconds since the start, the clock read first; `restart` then moves the start to a
    /// second reading of the clock.
    int Get_StepTime(bool restart);
    double Get_StepTime_d(bool restart);

private:
    static int64_t Now();

    int64_t m_Start = 0;
    int64_t m_End = 0;
    int64_t m_Frequency = 1;
};
