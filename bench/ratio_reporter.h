#pragma once
// Keeps every benchmark's time per iteration so that a run can end with the ratios of ours
// against a peer's: BM_Zapic_<name> against BM_<Peer>_<name>.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            std::string name = r.benchmark_name();
            name = name.substr(0, name.find('/'));
            times[name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // CPU time is the steadier measure on a shared machine; wall time is shown beside it.
    void PrintRatios(const char* peer, const char* peerLabel, std::initializer_list<const char*> names) const {
        for (const char* name : names) {
            auto ours = times.find(std::string("BM_Zapic_") + name);
            auto theirs = times.find(std::string("BM_") + peer + "_" + name);
            if (ours == times.end() || theirs == times.end()) continue;
            std::printf("ratio %s: zapic / %s = %.2f cpu, %.2f wall (zapic %.2fx as fast)\n", name, peerLabel,
                        ours->second.second / theirs->second.second, ours->second.first / theirs->second.first,
                        theirs->second.second / ours->second.second);
        }
    }

    std::map<std::string, std::pair<double, double>> times; // name -> (wall, cpu)
};
