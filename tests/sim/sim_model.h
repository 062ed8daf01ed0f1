// A model of the simulated controller's robots and state, answering the
// command vocabulary through the simulator's fallback hook (and the
// dedicated-signal listing "defsig /n" on the terminal): the controller
// description ("arm", "rtc"), panel, conveyor, motion, signal, monitor and
// stepper queries, the signal setters, the dedicated-signal masks, error
// queries and the eight data buffers.
//
//     mivosim::Controller sim("127.0.0.2");
//     mivosim::Model model(sim);
//     model.edit([](mivosim::ModelState& s) { s.robots.push_back(mivosim::sixAxisRobot("DOV006"));
//     });
//
// Scripted rules of the simulator (onCommand) still win over the model, so a
// test can feed one malformed answer and let the model answer the rest.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivosim
{

class Controller;

constexpr int kModelAxes = 18;

struct ModelJoint {
    int kind = 0;  // 255 marks a linear axis
    float lower = -3.14f;
    float upper = 3.14f;
};

struct ModelStepper {
    short status = 0;
    long exec = 0;
    long rest = 0;
    std::string program;
    short priority = 0;
    short step = 0;
    std::string stepName;
};

struct ModelRobot {
    // Description ("arm").
    int code = 0;
    std::string name;
    int axes = 6;
    std::array<ModelJoint, kModelAxes> joints{};
    std::array<float, 6> links{};
    std::optional<int> sw;  // the "SW" segment, sent only when set

    // State.
    std::array<short, 8> lamps{};  // panel order: error .. emergency; -1 lit
    bool motionEmpty = false;      // answer "empty" to the motion queries
    std::array<float, kModelAxes> ang{}, vel{}, angRef{}, curRef{};
    std::array<int32_t, kModelAxes> enc{}, velRef{};
    short monStatus = 0;
    float monSpeed = 0, alwaysSpeed = 0, accuracy = 0;  // ratios, as the controller sends
    ModelStepper stepper;
    int errorCode = 0;
    float convSpeed = 0, convPos = 0;
    int convWork = 0;
    std::vector<int> mtnexTypes;  // data_type of every "mtnex" request
};

// One data buffer of the controller, seen from both sides.
struct ModelBuffer {
    // What the application sent and no controller program took yet; while
    // it is there the buffer answers busy.
    std::optional<std::string> fromApp;  // the request text without its word
    int busyAnswers = 0;                 // further sends answered busy
    bool refuseSend = false;
    // What a controller program left for the application: the text after
    // '=' of the data answer ("code,count,values").
    std::optional<std::string> forApp;
    bool refuseRecv = false;
};

struct ModelState {
    std::vector<ModelRobot> robots;  // "arm" reports robots.size()
    std::optional<long> armNum;      // overrides the reported count
    std::optional<short> cyc, buf, interpolation;

    std::array<uint8_t, 64> ioDo{}, ioDi{}, internal{};
    bool ioEmpty = false;
    std::array<uint8_t, 32> ddDi{}, ddDo{};
    // The terminal's answer to "defsig /n", lines ended by "\n" (sent with
    // the session's line end), before the prompt.
    std::string defsigListing;
    std::vector<std::pair<int, std::string>> errors;  // the error list; empty: "empty"
    std::array<ModelStepper, 3> pcSteppers{};
    std::array<ModelBuffer, 8> buffers{};
};

// A six-axis rotary robot with limits of +-3.14 and links 100 .. 600.
ModelRobot sixAxisRobot(std::string name, int code = 1);

// The longest answer the library takes whole: its answer buffer holds 1024
// bytes with the packet's frame. A longer "arm" answer reaches it cut and
// fails the open; four six-axis robots fit, five do not.
constexpr size_t kAnswerMax = 1005;

// The "arm" answer for a state.
std::string armAnswer(const ModelState& s);

class Model
{
public:
    // Installs the model as the simulator's fallback and as its terminal
    // rule for "defsig /n", for the controller's lifetime; the model may be
    // destroyed before the simulator.
    explicit Model(Controller& sim);
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Changes the state under the model's lock.
    void edit(const std::function<void(ModelState&)>& f);
    ModelState snapshot() const;

    // The answer to one command text; nullopt for texts the model does not
    // know (the simulator then leaves them unanswered).
    std::optional<std::string> answer(const std::string& text);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace mivosim
