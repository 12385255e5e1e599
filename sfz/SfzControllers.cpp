#include "SfzControllers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace sfz
{
namespace
{
constexpr int volumeController = 7;
constexpr int panController = 10;
constexpr int expressionController = 11;
// What other players start these controllers at; the level they give a region with the volume
// controller there is the level imported instruments are set to, so only a difference counts.
constexpr double volumeAtLoad = 100.0 / 127.0;
constexpr int builtInCurves = 7;

bool parseDouble(const std::string& text, double& value)
{
    const size_t skip = !text.empty() && text[0] == '+' ? 1 : 0;
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data() + skip, end, value);
    return failure == std::errc() && stop == end && std::isfinite(value);
}

// The number at the end of name after prefix, when name is prefix followed by digits only.
bool numberAfter(const std::string& name, size_t prefixEnd, int& number)
{
    if (prefixEnd >= name.size())
        return false;
    const char* end = name.data() + name.size();
    const auto [stop, failure] = std::from_chars(name.data() + prefixEnd, end, number);
    return failure == std::errc() && stop == end && number >= 0 &&
           std::isdigit(static_cast<unsigned char>(name[prefixEnd]));
}

std::string canonicalBase(const std::string& base)
{
    if (base == "gain")
        return "volume";
    if (base == "pitch")
        return "tune";
    return base;
}

// The level in dB that a controller applied as a squared gain gives at value x.
double squaredGainDb(double x)
{
    return x > 0.0 ? 40.0 * std::log10(x) : -144.0;
}
} // namespace

double controllerValueAtLoad(const Region& region, int controller)
{
    double value = 0.0;
    if (const Opcode* hd = region.find("set_hdcc" + std::to_string(controller));
        hd && parseDouble(hd->value, value))
        return std::clamp(value, 0.0, 1.0);
    if (const Opcode* set = region.find("set_cc" + std::to_string(controller));
        set && parseDouble(set->value, value))
        return std::clamp(value / 127.0, 0.0, 1.0);
    switch (controller)
    {
    case volumeController:
        return volumeAtLoad;
    case panController:
        return 0.5;
    case expressionController:
        return 1.0;
    default:
        return 0.0;
    }
}

double curveValue(int curve, double x)
{
    switch (curve)
    {
    case 1:
        return 2.0 * x - 1.0;
    case 2:
        return 1.0 - x;
    case 3:
        return 1.0 - 2.0 * x;
    case 4:
        return x * x;
    case 5:
        return std::sqrt(x);
    case 6:
        return std::sqrt(1.0 - x);
    default:
        return x;
    }
}

bool isControllerModulation(const std::string& name, std::string& base, int& controller)
{
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])) != 0)
        --digits;
    if (digits == name.size() || !numberAfter(name, digits, controller))
        return false;
    const std::string stem = name.substr(0, digits);
    for (const char* suffix : {"_oncc", "_cc"})
        if (stem.size() > std::string(suffix).size() && stem.ends_with(suffix) &&
            !stem.ends_with("_curvecc") && !stem.ends_with("_smoothcc") && !stem.ends_with("_stepcc"))
        {
            base = canonicalBase(stem.substr(0, stem.size() - std::string(suffix).size()));
            return true;
        }
    // ampeg_attackcc1 and its kind, as the first version of the format names them.
    if (stem.starts_with("ampeg_") && stem.ends_with("cc") && stem.size() > 8)
    {
        base = stem.substr(0, stem.size() - 2);
        return true;
    }
    return false;
}

ControllerFold foldControllers(const Region& region)
{
    ControllerFold fold;
    std::set<int> ownLevelControllers;
    bool ownPan = false;
    for (const auto& [name, opcode] : region.opcodes)
    {
        std::string base;
        int controller = 0;
        double depth = 0.0;
        if (!isControllerModulation(name, base, controller) || !parseDouble(opcode.value, depth))
            continue;
        const std::string digits = std::to_string(controller);
        const std::string stem = name.substr(0, name.size() - digits.size());
        int curve = 0;
        if (const Opcode* chosen = region.find(stem.substr(0, stem.rfind('_') + 1) + "curvecc" + digits))
        {
            double index = 0.0;
            if (parseDouble(chosen->value, index))
                curve = static_cast<int>(index);
            fold.customCurves = fold.customCurves || curve < 0 || curve >= builtInCurves;
        }
        const double x = curveValue(curve, controllerValueAtLoad(region, controller));
        FoldedControllers& folded = fold.byOpcode[base];
        if (base == "amplitude")
            folded.multiplied *= depth / 100.0 * x;
        else
            folded.added += depth * x;
        folded.families.insert(stem + "N");
        if (base == "volume" || base == "amplitude")
            ownLevelControllers.insert(controller);
        ownPan = ownPan || (base == "pan" && controller == panController);
    }

    // Other players scale every region by the squares of the volume and expression controllers
    // unless it modulates its level by them itself; the imported instrument's level stands for
    // the volume controller at its start value.
    double levelDb = 0.0;
    if (ownLevelControllers.count(volumeController) != 0)
        levelDb -= squaredGainDb(volumeAtLoad);
    else
        levelDb +=
            squaredGainDb(controllerValueAtLoad(region, volumeController)) - squaredGainDb(volumeAtLoad);
    if (ownLevelControllers.count(expressionController) == 0)
        levelDb += squaredGainDb(controllerValueAtLoad(region, expressionController));
    if (levelDb != 0.0)
        fold.byOpcode["volume"].added += levelDb;
    if (!ownPan && region.find("set_cc" + std::to_string(panController)) != nullptr)
        fold.byOpcode["pan"].added += 100.0 * curveValue(1, controllerValueAtLoad(region, panController));
    return fold;
}
} // namespace sfz
