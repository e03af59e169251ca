// Times our engine against MuJoCo on the bench scenes (Google Benchmark), then
// measures drift, energy and analytic quantities over ten simulated seconds and
// prints one markdown table. Also writes the chain's energy error over time.
#include <benchmark/benchmark.h>
#include <mujoco/mujoco.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "Scenes.h"
#include "Simulators.h"

namespace {

using namespace bench;

// The defaults describe the full benchmark. A non-empty `only` turns the process into a single
// run, and `steps` and `rss` matter only then.
struct Options {
    std::string sceneDir = PD3_BENCH_SCENES;
    std::string outDir = ".";
    // Simulated seconds, like the next field: both are divided by a scene's step h to get a number
    // of steps.
    double timedSeconds = 2.0;
    double measuredSeconds = 10.0;
    double budget = 60.0;   // wall seconds for one timed iteration or one measuring run
    std::string only;       // "ours|mujoco/<scene>/<Euler|KM>": run that alone (for profilers)
    int steps = 1000;       // steps of that run
    bool rss = false;       // and print the process's peak resident size after it
};

enum class Engine { Ours, Mujoco };

// Generated MJCF is looked up in the output folder, so WriteGeneratedScenes has to run before a
// MuJoCo simulator is made for such a scene. The steps per call reach our engine only.
std::unique_ptr<Simulator> Make(Engine e, const Scene& s, Method m, const Options& o, int stepsPerCall) {
    if (e == Engine::Ours) return MakeOurs(s, m, stepsPerCall);
    return MakeMujoco(s, m, s.generatedMjcf ? o.outDir : o.sceneDir);
}

// The MJCF files the bench writes itself, into the output folder.
bool WriteGeneratedScenes(const std::vector<Scene>& scenes, const Options& o) {
    for (const Scene& s : scenes) {
        if (!s.generatedMjcf) continue;
        for (const auto& [name, text] : MjcfOf(s)) {
            std::ofstream f(o.outDir + "/" + name);
            f << text;
            // Tested after the write, so it also catches a file that could not be opened: writing
            // to an unopened stream leaves it failed.
            if (!f) {
                std::cerr << "cannot write " << o.outDir << "/" << name << "\n";
                return false;
            }
        }
    }
    return true;
}

const char* MethodName(Method m) { return m == Method::Euler ? "Euler" : "KM"; }
// Our Kutta-Merson runs are set against MuJoCo's RK4. The energy CSV finds its columns by these
// names, so a change here must be made in the column list in main too.
const char* MujocoMethodName(Method m) { return m == Method::Euler ? "Euler" : "RK4"; }

// This name is the key that ties everything together: the steps per iteration, the collected
// timings, the partial rates and the --run option all use it, for example "ours/chain/KM".
std::string BenchName(Engine e, const Scene& s, Method m) {
    return std::string(e == Engine::Ours ? "ours/" : "mujoco/") + s.key + "/" + MethodName(m);
}

// Steps of h per call of our engine in the timed runs: a frame of ten steps, as a
// program run would ask for frames, without letting per-frame work dominate.
constexpr int kTimedStepsPerFrame = 10;
// Timed repetitions of each benchmark; the fastest is reported.
constexpr int kRepetitions = 3;

// The rate counts only while the error is empty.
struct Timing {
    double stepsPerSecond = 0.0;
    std::string error;
    bool partial = false;     // from a run cut short by the time budget
};

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Rates of timed runs that ran out of their time budget, measured up to that point.
std::map<std::string, double> partialRates;

// Collects the timed runs while the console reporter shows progress on stderr.
class Collector : public benchmark::ConsoleReporter {
public:
    // Keeps a reference, so the map must outlive the collector.
    explicit Collector(std::map<std::string, double>& stepsPerIteration) : stepsPerIteration_(stepsPerIteration) {}
    // Each benchmark runs several times; the fastest repetition stands for it, since
    // whatever else the machine does only ever slows a run down.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // With several repetitions the library also reports means, medians and the like; those
            // are no runs of their own.
            if (r.run_type == Run::RT_Aggregate) continue;
            Timing t;
            // The bare registered name, without the suffixes the library appends for repetitions
            // and real time, so that it matches the keys made by BenchName.
            const std::string name = r.run_name.function_name;
            if (r.error_occurred) {
                t.error = r.error_message;
            } else if (r.real_accumulated_time > 0) {
                // Steps done divided by wall seconds. With 2000 steps per iteration, 5 iterations
                // in 0.5 s give 20000 steps/s.
                t.stepsPerSecond = stepsPerIteration_[name] * double(r.iterations) / r.real_accumulated_time;
            }
            auto it = results.find(name);
            // A failure always replaces what is stored, and a success never replaces a failure.
            // Rates of 900, 1000 and 950 therefore leave 1000, while one failed repetition out of
            // three leaves its error.
            if (it == results.end() || !t.error.empty() || (it->second.error.empty() && t.stepsPerSecond > it->second.stepsPerSecond))
                results[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Timing> results;

private:
    std::map<std::string, double>& stepsPerIteration_;
};

// Looks up one timing for the table. The text "not run" marks a name without a result, such as a
// benchmark excluded by a filter, and main compares against that exact text to print a dash
// instead of a failure.
Timing Find(const std::map<std::string, Timing>& results, const std::string& name) {
    auto it = results.find(name);
    if (it != results.end()) {
        Timing t = it->second;
        // A run that hit the budget was stored as an error. Its partial rate takes the place of
        // the error, so the table can show a number marked as partial.
        if (auto p = partialRates.find(name); p != partialRates.end()) {
            t.stepsPerSecond = p->second;
            t.error.clear();
            t.partial = true;
        }
        return t;
    }
    Timing t;
    t.error = "not run";
    return t;
}

// Measured over the accuracy run of one engine, scene and method.
struct Accuracy {
    // Set once Reset has succeeded. It can be true together with an error, when the run stopped on
    // the way; the figures then cover the time up to that point.
    bool ran = false;
    std::string error, notes;
    double drift = 0.0;
    // The NaN defaults here and below mean "not measured", which Sci prints as a dash.
    double energy = NAN;            // largest |E - E0| / (E0 - rest potential)
    double analytic = NAN;          // relative error of the analytic quantity
    double measuredPeriod = NAN;
    std::vector<std::pair<double, double>> energySeries;   // (t, relative error)
    std::vector<BodySample> initial;
    double initialEnergy = NAN;
};

// How far apart two engines' initial states are: the largest centre-of-mass
// distance and the energy difference relative to the motion's energy.
std::string Mismatch(const Scene& s, const Accuracy& a, const Accuracy& b) {
    // With no initial state on one side, as when an engine did not run, or with different body
    // counts there is nothing to compare.
    if (a.initial.size() != b.initial.size() || a.initial.empty()) return {};
    double far = 0.0;
    for (size_t i = 0; i < a.initial.size(); ++i) {
        if (s.bodies[i].anchored) continue;   // MuJoCo's world body
        Vec3 p = a.initial[i].com, q = b.initial[i].com;
        far = std::max(far, std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z)));
    }
    // The tiny addend keeps the division defined when the motion starts with exactly the rest
    // potential.
    const double scale = std::abs(a.initialEnergy - s.restPotential) + 1e-300;
    const double energy = std::abs(a.initialEnergy - b.initialEnergy) / scale;
    // Contact scenes are judged by position alone. Their energy difference appears only in the
    // text, once the positions disagree.
    if (far <= 1e-9 && (energy <= 1e-9 || s.contacts)) return {};
    char text[128];
    std::snprintf(text, sizeof text, "initial states differ: %.1e m, energy %.1e", far, energy);
    return text;
}

// Runs one scene step by step and samples after each step, so that maxima and zero crossings are
// not missed between samples. This is separate from the timed runs, which advance in larger calls
// and do not sample.
Accuracy Measure(Engine e, const Scene& s, Method m, const Options& o) {
    Accuracy a;
    auto sim = Make(e, s, m, o, 1);
    std::string error;
    if (!sim->Reset(error)) {
        a.error = error;
        return a;
    }
    a.ran = true;
    sim->SetBudget(o.budget);
    // With h = 0.001 and 10 s this is 10000 steps, and the loop below takes 10001 samples because
    // it includes the start.
    const int steps = int(std::lround(o.measuredSeconds / s.h));
    Sample smp;
    sim->Measure(smp);
    const double e0 = Energy(s, smp.bodies);
    a.initial = smp.bodies;
    a.initialEnergy = e0;
    // Bodies attracting one another have only potential energy to start with.
    const double scale = s.mutualG > 0.0 ? std::abs(e0) : e0 - s.restPotential;
    double energyErr = 0.0, torqueErr = 0.0, torqueMax = 0.0;
    std::vector<double> crossings;
    double prevAngle = NAN, prevTime = 0.0;
    // Round 0 samples the initial state without advancing, so the first energy error is 0 and the
    // start counts for drift and torque as well.
    for (int k = 0; k <= steps; ++k) {
        if (k > 0) {
            if (!sim->Advance(1, error)) {
                char at[64];
                std::snprintf(at, sizeof at, " at t = %.3f s", smp.time);
                // The sample was not renewed after the failed step, so the time reported is that
                // of the last good one. The simulator's "time budget" text is matched exactly here
                // and in the timed runs.
                a.error = (error == "time budget" ? "stopped by the time budget" : error) + at;
                break;
            }
            sim->Measure(smp);
        }
        a.drift = std::max(a.drift, smp.drift);
        if (s.conservative) {
            double rel = std::abs(Energy(s, smp.bodies) - e0) / scale;
            // A NaN must be turned into infinity: std::max would compare it as not larger and keep
            // the old value, hiding a run that blew up.
            energyErr = std::max(energyErr, std::isfinite(rel) ? rel : INFINITY);
            // Every tenth step is enough for the plot; with h = 0.001 that is a point each 0.01 s.
            if (k % 10 == 0) a.energySeries.push_back({smp.time, rel});
        }
        if (s.analytic == Analytic::CrankTorque) {
            double want = s.crankTorque(smp.time);
            torqueErr = std::max(torqueErr, std::abs(smp.torque - want));
            // The error is later divided by this peak rather than by the torque of the moment,
            // which may pass through zero.
            torqueMax = std::max(torqueMax, std::abs(want));
        }
        if (s.analytic == Analytic::Period) {
            const double* R = smp.bodies[size_t(s.periodBody)].R;
            double angle = std::atan2(R[0], -R[3]);
            // Only crossings from negative to non-negative count, one per full swing, and the time
            // is interpolated linearly. From -0.02 at 1.000 s to 0.03 at 1.001 s the crossing is
            // at 1.0004 s. On the first round the previous angle is NaN, the comparison is false
            // and nothing is recorded.
            if (prevAngle < 0 && angle >= 0) crossings.push_back(prevTime + (smp.time - prevTime) * -prevAngle / (angle - prevAngle));
            prevAngle = angle;
            prevTime = smp.time;
        }
    }
    if (s.conservative) a.energy = energyErr;
    if (s.analytic == Analytic::CrankTorque && torqueMax > 0) a.analytic = torqueErr / torqueMax;
    if (s.analytic == Analytic::Period && crossings.size() >= 2) {
        // n crossings enclose n - 1 periods: crossings at 0.5, 2.5 and 4.5 s give (4.5 - 0.5) / 2
        // = 2 s. This is why at least two are required.
        a.measuredPeriod = (crossings.back() - crossings.front()) / double(crossings.size() - 1);
        a.analytic = std::abs(a.measuredPeriod - s.period) / s.period;
    }
    a.notes = sim->Notes();
    if (!a.error.empty()) a.drift = std::max(a.drift, smp.drift);
    return a;
}

std::string Sci(double v) {
    if (std::isnan(v)) return "—";
    if (std::isinf(v)) return "inf";
    char b[32];
    std::snprintf(b, sizeof b, "%.1e", v);
    return b;
}
// Examples: 1234567 becomes "1.23M", 20000 becomes "20.0k" and 850 stays "850".
std::string Rate(double v) {
    char b[32];
    if (v >= 1e6) std::snprintf(b, sizeof b, "%.2fM", v / 1e6);
    else if (v >= 1e3) std::snprintf(b, sizeof b, "%.1fk", v / 1e3);
    else std::snprintf(b, sizeof b, "%.0f", v);
    return b;
}

// Takes the bench's own flags out of argv and closes the gaps, so that what is left, program name
// included, can go to the benchmark library.
bool ParseOptions(int& argc, char** argv, Options& o) {
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* flag) -> const char* {
            size_t n = std::strlen(flag);
            // Matches only the full flag followed by '=': "--steps=50" gives "50", while "--steps"
            // alone is left for the library. The result points into argv, not into the local
            // string, which ends with each round.
            return a.compare(0, n, flag) == 0 && a.size() > n && a[n] == '=' ? argv[i] + n + 1 : nullptr;
        };
        if (const char* v = value("--scenes")) o.sceneDir = v;
        else if (const char* v2 = value("--out")) o.outDir = v2;
        else if (const char* v3 = value("--timed-seconds")) o.timedSeconds = std::atof(v3);
        else if (const char* v4 = value("--measured-seconds")) o.measuredSeconds = std::atof(v4);
        else if (const char* v5 = value("--budget")) o.budget = std::atof(v5);
        else if (const char* v6 = value("--run")) o.only = v6;
        else if (const char* v7 = value("--steps")) o.steps = std::atoi(v7);
        else if (a == "--rss") o.rss = true;
        else argv[out++] = argv[i];
    }
    argc = out;
    // std::atof gives 0 for text that is no number, so such values are refused here as well.
    return o.timedSeconds > 0 && o.measuredSeconds > 0 && o.budget > 0;
}

// One engine on one scene for a number of steps and nothing else, so that a profiler
// (callgrind) sees that run alone; the difference of two step counts gives the cost
// of a step without the set-up.
int RunOnly(const Options& o) {
    std::vector<Scene> scenes = TimedScenes();
    // The chains of 10 and 1000 links are added for the child processes that MemoryTable starts.
    scenes.push_back(LongChain(10));
    scenes.push_back(LongChain(1000));
    for (const Scene& s : scenes)
        for (Method m : {Method::Euler, Method::KuttaMerson})
            for (Engine e : {Engine::Ours, Engine::Mujoco}) {
                if (BenchName(e, s, m) != o.only) continue;
                if (e == Engine::Mujoco && !WriteGeneratedScenes({s}, o)) return 1;
                auto sim = Make(e, s, m, o, kTimedStepsPerFrame);
                std::string error;
                // Stepping is tried only after a good reset; either failure leaves its reason in
                // the same string.
                if (!sim->Reset(error) || !sim->Advance(o.steps, error)) {
                    std::cerr << o.only << ": " << error << "\n";
                    return 1;
                }
                if (o.rss) {
                    struct rusage u {};
                    getrusage(RUSAGE_SELF, &u);
                    // PeakRss searches the child's output for this exact prefix, so both places
                    // must change together.
                    std::cout << "rss_kb " << u.ru_maxrss << "\n";
                }
                return 0;
            }
    std::cerr << "no run named " << o.only << "\n";
    return 2;
}

// Peak resident size of a run of ours alone in a process of its own [kB], 0 when it failed.
long PeakRss(const std::string& run, int steps, const Options& o) {
    // Starts this same executable again with --run and --rss and reads the figure from its output.
    // A separate process is needed because the peak is a high-water mark that never falls: in this
    // process earlier runs would already have raised it.
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return 0;
    // readlink does not terminate the text, which is why one byte was held back above.
    self[len] = 0;
    const std::string cmd = std::string("'") + self + "' --run=" + run + " --steps=" + std::to_string(steps) + " --rss --out=" + o.outDir +
                            " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return 0;
    long kb = 0;
    char line[256];
    // Skips whatever else the child prints. The prefix is 7 characters long, so "rss_kb 5120" is
    // read from its digits and gives 5120; without such a line the result stays 0.
    while (std::fgets(line, sizeof line, p))
        if (std::strncmp(line, "rss_kb ", 7) == 0) kb = std::atol(line + 7);
    pclose(p);
    return kb;
}

// Memory of chains of 10, 100 and 1000 links, each run in a process of its own: the growth
// per link beyond the 10-link chain, which is what the model and state of a link cost.
std::string MemoryTable(const Options& o) {
    std::ostringstream t;
    t << "\n| chain (ours, KM, 100 steps) | peak RSS [kB] | growth per link over 10 links [kB] |\n|---|---|---|\n";
    // Run once and used both for its own row and as the base of the other two.
    const long base = PeakRss("ours/chain10/KM", 100, o);
    for (int n : {10, 100, 1000}) {
        const long kb = n == 10 ? base : PeakRss("ours/chain" + std::to_string(n) + "/KM", 100, o);
        char per[64] = "—";
        // With 6000 kB for 10 links and 6900 kB for 100, the growth is 900 / 90 = 10.00 kB per
        // link. The base row keeps its dash, and so does a row when either run failed.
        if (n > 10 && kb > 0 && base > 0) std::snprintf(per, sizeof per, "%.2f", double(kb - base) / double(n - 10));
        t << "| " << n << " links | " << (kb > 0 ? std::to_string(kb) : std::string("failed")) << " | " << per << " |\n";
    }
    return t.str();
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!ParseOptions(argc, argv, opt)) {
        std::cerr << "usage: pd3_bench [--scenes=DIR] [--out=DIR] [--timed-seconds=S] [--measured-seconds=S] [--run=ours/chain/KM --steps=N] "
                     "[benchmark flags]\n";
        return 2;
    }
    // Comes after ParseOptions, so the library sees only the flags meant for it.
    benchmark::Initialize(&argc, argv);
    // An empty handler takes the place of MuJoCo's own warning output, which would otherwise mix
    // with the progress text.
    mju_user_warning = [](const char*) {};
    // A single run leaves here, before anything is registered or the other scenes are written,
    // which keeps a profile or memory figure free of them.
    if (!opt.only.empty()) return RunOnly(opt);

    // The registered benchmarks hold references to these scenes, so the vector must stay alive and
    // unchanged until they have run.
    const std::vector<Scene> scenes = TimedScenes();
    const std::vector<Scene> periods = PeriodScenes();
    if (!WriteGeneratedScenes(scenes, opt)) return 1;
    const Method methods[] = {Method::Euler, Method::KuttaMerson};

    std::map<std::string, double> stepsPerIteration;
    for (const Scene& s : scenes)
        for (Method m : methods)
            for (Engine e : {Engine::Ours, Engine::Mujoco}) {
                if (e == Engine::Mujoco && s.mjcf.empty()) continue;
                const std::string name = BenchName(e, s, m);
                // Rounded to whole frames of ten steps. With 2 s and h = 0.003 there are 66.7
                // frames, which become 67 and so 670 steps.
                const int steps = int(std::lround(opt.timedSeconds / s.h / kTimedStepsPerFrame)) * kTimedStepsPerFrame;
                stepsPerIteration[name] = steps;
                benchmark::RegisterBenchmark(name.c_str(), [&s, m, e, steps, &opt, name](benchmark::State& st) {
                    auto sim = Make(e, s, m, opt, kTimedStepsPerFrame);
                    std::string error;
                    for (auto _ : st) {
                        // Reset is kept out of the timing, so the rate covers stepping only.
                        st.PauseTiming();
                        bool ok = sim->Reset(error);
                        sim->SetBudget(opt.budget);
                        st.ResumeTiming();
                        // A clock of our own, since a run that is cut short gets no rate from the
                        // library. Reaching 0.5 simulated seconds at h = 0.001 in 20 s of wall
                        // time counts as 25 steps/s.
                        const auto t0 = Clock::now();
                        if (ok) ok = sim->Advance(steps, error);
                        // A very slow run is cut short; its rate so far still says something.
                        if (!ok && error == "time budget") partialRates[name] = sim->SimTime() / s.h / Since(t0);
                        if (!ok) {
                            // The library requires leaving the loop once a run is marked as
                            // failed.
                            st.SkipWithError(error.c_str());
                            break;
                        }
                    }
                })->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
            }

    Collector collector(stepsPerIteration);
    // All progress goes to stderr, so stdout carries nothing but the finished tables.
    collector.SetOutputStream(&std::cerr);
    collector.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    std::ostringstream table;
    table << "| scene | method (ours / MuJoCo) | h [s] | steps/s ours | steps/s MuJoCo | ours ÷ MuJoCo "
             "| drift ours [m] | drift MuJoCo [m] | energy err ours | energy err MuJoCo "
             "| analytic quantity | err ours | err MuJoCo | notes |\n";
    table << "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    std::ofstream csv(opt.outDir + "/chain_energy.csv");
    std::map<std::string, std::vector<std::pair<double, double>>> chainSeries;

    for (const Scene& s : scenes)
        for (Method m : methods) {
            std::cerr << "measuring " << s.key << " " << MethodName(m) << "\n";
            const Timing to = Find(collector.results, BenchName(Engine::Ours, s, m));
            const Timing tm = Find(collector.results, BenchName(Engine::Mujoco, s, m));
            Accuracy ao = Measure(Engine::Ours, s, m, opt);
            // Without a MuJoCo model the default result is used: it has not run and its figures
            // are NaN, so its cells become dashes.
            Accuracy am = s.mjcf.empty() ? Accuracy{} : Measure(Engine::Mujoco, s, m, opt);
            std::string quantity = "—";
            double errOurs = ao.analytic, errMujoco = am.analytic;
            if (s.analytic == Analytic::CrankTorque) quantity = "crank torque (max err / max torque)";
            // A period scene with the same key replaces the analytic figures by those of its own
            // separate runs. Drift, energy and speed in the row still come from the main scene.
            for (const Scene& p : periods)
                if (p.key == s.key) {
                    Accuracy po = Measure(Engine::Ours, p, m, opt);
                    Accuracy pm = Measure(Engine::Mujoco, p, m, opt);
                    char b[96];
                    std::snprintf(b, sizeof b, "small-swing period %.6f s", p.period);
                    quantity = b;
                    errOurs = po.analytic;
                    errMujoco = pm.analytic;
                    if (!po.error.empty()) ao.notes += (ao.notes.empty() ? "" : "; ") + ("period run: " + po.error);
                }
            // Only this scene feeds the CSV. A series may end early when its run stopped.
            if (s.key == "chain") {
                chainSeries[std::string("ours ") + MethodName(m)] = ao.energySeries;
                chainSeries[std::string("MuJoCo ") + MujocoMethodName(m)] = am.energySeries;
            }
            // Partial rates pass as valid because Find cleared their error; the other cases become
            // a dash for "not run" and "failed" for everything else.
            auto rate = [](const Timing& t) {
                if (t.error.empty()) return Rate(t.stepsPerSecond) + (t.partial ? " (partial)" : "");
                return t.error == "not run" ? std::string("—") : std::string("failed");
            };
            std::string ratio = "—";
            if (to.error.empty() && tm.error.empty() && tm.stepsPerSecond > 0) {
                char b[32];
                std::snprintf(b, sizeof b, "%.2f", to.stepsPerSecond / tm.stepsPerSecond);
                ratio = b;
            }
            // Drift has a meaning only where there are joints or contacts; other scenes show a
            // dash.
            const bool joints = !s.joints.empty() || s.contacts;
            std::string notes;
            if (!to.error.empty() && to.error != "not run") notes += "ours timed: " + to.error + "; ";
            if (!ao.error.empty()) notes += "ours: " + ao.error + "; ";
            if (!ao.notes.empty()) notes += "ours asked " + ao.notes + "; ";
            if (!tm.error.empty() && tm.error != "not run") notes += "MuJoCo timed: " + tm.error + "; ";
            if (std::string m2 = Mismatch(s, ao, am); !m2.empty()) notes += m2 + "; ";
            if (!am.error.empty()) notes += "MuJoCo: " + am.error + "; ";
            if (s.mjcf.empty()) notes += "ours only (no MuJoCo counterpart); ";
            // The remark on MuJoCo's joints is left out for scenes without joints, for those with
            // contacts and for the two keys named below.
            if (s.penetrationDrift) notes += "drift columns: deepest sphere-wall overlap; ";
            else if (s.joints.empty() || s.contacts) {
            } else if (s.key != "fourbar" && s.key != "slidercrank") notes += "MuJoCo: joints are its coordinates, no drift; ";
            // Each note was added with a trailing "; ", so the last two characters are dropped.
            if (!notes.empty()) notes.resize(notes.size() - 2);
            table << "| " << s.title << " | " << MethodName(m) << " / " << MujocoMethodName(m) << " | " << s.h << " | "
                  << rate(to) << " | " << rate(tm) << " | " << ratio << " | "
                  << (joints && ao.ran ? Sci(ao.drift) : "—") << " | " << (joints && am.ran ? Sci(am.drift) : "—")
                  << " | " << Sci(ao.energy) << " | " << Sci(am.energy) << " | " << quantity << " | " << Sci(errOurs)
                  << " | " << Sci(errMujoco) << " | " << (notes.empty() ? "" : notes) << " |\n";
        }

    // Columns in a fixed order for the plot.
    const char* columns[] = {"ours Euler", "ours KM", "MuJoCo Euler", "MuJoCo RK4"};
    csv << "t";
    for (const char* c : columns) csv << "," << c;
    csv << "\n";
    size_t rows = 0;
    // Looking up a missing series creates an empty one, so a column without data counts as 0 rows
    // and does not stop the others.
    for (const char* c : columns) rows = std::max(rows, chainSeries[c].size());
    for (size_t i = 0; i < rows; ++i) {
        double t = NAN;
        // The time is taken from whichever series reaches this row. The series can share it
        // because they sample every tenth step of the same h.
        for (const char* c : columns)
            if (i < chainSeries[c].size()) t = chainSeries[c][i].first;
        csv << t;
        for (const char* c : columns) {
            csv << ",";
            // A series that has ended leaves its cell empty, which keeps the later columns in
            // place.
            if (i < chainSeries[c].size()) csv << chainSeries[c][i].second;
        }
        csv << "\n";
    }

    // Comes last because it starts further processes; everything is then printed in one go.
    table << MemoryTable(opt);
    std::cout << table.str();
    return 0;
}
