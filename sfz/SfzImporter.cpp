#include "SfzImporter.h"

#include "SfzConfig.h"
#include "SfzControllers.h"
#include "SfzReader.h"
#include "SfzRegions.h"
#include "SfzSamples.h"

#include "engine/EngineConfig.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

namespace sfz
{
namespace
{
std::string keyName(int key)
{
    static constexpr const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names[key % 12] + std::to_string(key / 12 - 1);
}

// What puts regions into separate groups: each group has one activation, trigger, way of choosing
// among its samples and output.
struct GroupKey
{
    int switchKey = -1;         // Note activation on this key; -1: always active
    int program = -1;           // Program activation on this program, when no key switch
    ControllerRange controller; // Controller activation, when neither of the above
    bool release = false;
    float releaseFadeMs = 0.0f;
    Choice choice = Choice::all;
    int output = 0;

    auto operator<=>(const GroupKey&) const = default;
};

// Regions of one round robin or random choice: they take turns on the same keys and velocities.
struct Turns
{
    std::vector<const ImportedRegion*> regions; // in the order the group's cells hold them

    bool overlaps(const Turns& other) const
    {
        const SampleRecord& a = regions.front()->record;
        const SampleRecord& b = other.regions.front()->record;
        return a.keyLow <= b.keyHigh && b.keyLow <= a.keyHigh && a.velocityLow <= b.velocityHigh &&
               b.velocityLow <= a.velocityHigh;
    }

    // Whether a round robin's turn moves on with the same notes as this one's: in SFZ each
    // region counts the notes on its keys, whatever their velocity.
    bool countsWith(const Turns& other) const
    {
        const ImportedRegion& a = *regions.front();
        const ImportedRegion& b = *other.regions.front();
        return a.record.keyLow == b.record.keyLow && a.record.keyHigh == b.record.keyHigh &&
               a.sequenceLength == b.sequenceLength;
    }
};

struct PlannedGroup
{
    GroupKey key;
    std::vector<Turns> turns; // a group that plays all its matching regions has one, of them all
};

// The key switch in effect when the instrument loads: the sw_default most regions give, or -1.
int defaultSwitchKey(const std::vector<ImportedRegion>& regions)
{
    std::map<int, int> votes;
    for (const ImportedRegion& region : regions)
        if (region.defaultSwitchKey >= 0)
            ++votes[region.defaultSwitchKey];
    const auto most = std::max_element(votes.begin(), votes.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == votes.end() ? -1 : most->first;
}

class GroupPlanner
{
public:
    GroupPlanner(float velocitySpanDb, ImportNotes& n) : spanDb(velocitySpanDb), notes(n) {}

    void add(const ImportedRegion& region)
    {
        // A group has one activation: a key switch, else a program, else a controller range.
        std::vector<std::pair<int, int>> activations; // (key switch, program)
        for (const int switchKey : region.switchKeys)
            activations.push_back({switchKey, -1});
        if (activations.empty())
            for (const int program : region.programs)
                activations.push_back({-1, program});
        if (activations.empty())
            activations.push_back({-1, -1});
        if ((!region.switchKeys.empty() && !region.programs.empty()) ||
            (region.controllerRange.controller >= 0 &&
             (!region.switchKeys.empty() || !region.programs.empty())))
            notes.add(
                "regions with more than one of key switch, loprog/hiprog and locc/hicc play by the first of "
                "them only");
        for (const auto& [switchKey, program] : activations)
        {
            GroupKey key;
            key.switchKey = switchKey;
            key.program = program;
            if (switchKey < 0 && program < 0)
                key.controller = region.controllerRange;
            key.release = region.release;
            // The fade over which rt_decay's falling level crosses the whole velocity span; a
            // decay so slow that the fade would outlast what an instrument file holds is the
            // longest fade it holds.
            key.releaseFadeMs =
                region.release && region.releaseFadeDb > 0.0f
                    ? std::min(spanDb / region.releaseFadeDb * 1000.0f, engine::maxStoredTimeMs)
                    : 0.0f;
            key.choice = region.choice;
            key.output = region.output;
            if (region.choice == Choice::all)
            {
                auto [all, added] = allOf.emplace(key, order.size());
                if (added)
                    order.push_back({key, {Turns{}}});
                order[all->second].turns.front().regions.push_back(&region);
            }
            else
            {
                const SampleRecord& r = region.record;
                const Zone zone{key,           r.keyLow,       r.keyHigh,
                                r.velocityLow, r.velocityHigh, region.sequenceLength};
                auto [at, added] = zoneIndex.emplace(zone, zones.size());
                if (added)
                    zones.push_back({key, {}});
                zones[at->second].second.push_back(&region);
            }
        }
    }

    // The groups, key-switched ones first (the one in effect at load at the very front), so that
    // a key switch, which empties the active groups, is followed within the same note by the
    // groups that always play.
    std::vector<PlannedGroup> groups(int defaultSwitch)
    {
        for (auto& [key, regions] : zones)
            placeTurns(key, regions);
        std::vector<size_t> sorted(order.size());
        for (size_t i = 0; i < sorted.size(); ++i)
            sorted[i] = i;
        const auto rank = [&](const PlannedGroup& g)
        {
            const int switchKey = g.key.switchKey;
            return std::make_tuple(switchKey < 0                ? 2
                                   : switchKey == defaultSwitch ? 0
                                                                : 1,
                                   switchKey, g.key.program, g.key.controller, g.key.release, g.key.choice,
                                   g.key.output);
        };
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](size_t a, size_t b) { return rank(order[a]) < rank(order[b]); });
        std::vector<PlannedGroup> out;
        for (const size_t i : sorted)
            out.push_back(order[i]);
        return out;
    }

private:
    using Zone = std::tuple<GroupKey, int, int, int, int, int>;

    // A zone's turns go into the first group of its kind where no other turns share a key and
    // velocity with them: a group counts turns once for all its cells.
    void placeTurns(const GroupKey& key, std::vector<const ImportedRegion*> regions)
    {
        for (Turns& turns : turnsOf(key, regions))
        {
            PlannedGroup* home = nullptr;
            // A group counts its turns once for all its cells, so a round robin shares it only with
            // the other velocity layers of its keys.
            for (PlannedGroup& group : order)
                if (group.key == key &&
                    std::none_of(group.turns.begin(), group.turns.end(),
                                 [&](const Turns& t) { return t.overlaps(turns); }) &&
                    (key.choice != Choice::roundRobin ||
                     std::all_of(group.turns.begin(), group.turns.end(),
                                 [&](const Turns& t) { return t.countsWith(turns); })))
                {
                    home = &group;
                    break;
                }
            if (home == nullptr)
            {
                order.push_back({key, {}});
                home = &order.back();
            }
            home->turns.push_back(std::move(turns));
        }
    }

    // The turns of one zone. A round robin's regions stand in position order, from the last one:
    // a fresh group starts at its second sample, which is position 1 then. Regions sharing a
    // position sound together, so each further one joins a turn of its own.
    std::vector<Turns> turnsOf(const GroupKey& key, std::vector<const ImportedRegion*> regions)
    {
        if (key.choice == Choice::random)
        {
            const double width = regions.front()->randomHigh - regions.front()->randomLow;
            double covered = 0.0;
            bool even = true;
            for (const ImportedRegion* region : regions)
            {
                covered += region->randomHigh - region->randomLow;
                even = even && std::abs(region->randomHigh - region->randomLow - width) < 1e-6;
            }
            if (!even || std::abs(covered - 1.0) > 1e-6)
                notes.add("lorand and hirand: one region of a zone plays on every note, each as often as the "
                          "others",
                          static_cast<int>(regions.size()));
            return {Turns{regions}};
        }
        std::stable_sort(regions.begin(), regions.end(),
                         [](const ImportedRegion* a, const ImportedRegion* b)
                         { return a->sequencePosition < b->sequencePosition; });
        std::vector<Turns> layers;
        std::map<int, size_t> seen;
        for (const ImportedRegion* region : regions)
        {
            const size_t layer = seen[region->sequencePosition]++;
            if (layer >= layers.size())
                layers.emplace_back();
            layers[layer].regions.push_back(region);
        }
        for (Turns& layer : layers)
        {
            if (static_cast<int>(layer.regions.size()) != layer.regions.front()->sequenceLength)
                notes.add("round robins with positions missing go round the positions there are",
                          static_cast<int>(layer.regions.size()));
            std::rotate(layer.regions.begin(), layer.regions.end() - 1, layer.regions.end());
        }
        return layers;
    }

    const float spanDb;
    ImportNotes& notes;
    std::vector<PlannedGroup> order;
    std::map<GroupKey, size_t> allOf;
    // Zones in the order the file first names them, so that groups keep the file's order.
    std::map<Zone, size_t> zoneIndex;
    std::vector<std::pair<GroupKey, std::vector<const ImportedRegion*>>> zones;
};

// Choke groups: the SFZ groups that off_by ties together, and the headers whose polyphony is 1,
// each become one choke group, since here a choke is mutual and includes the voices of its own
// group.
class Chokes
{
public:
    explicit Chokes(const std::vector<ImportedRegion>& regions)
    {
        std::set<int64_t> tied;
        for (const ImportedRegion& region : regions)
            if (region.offBy != 0)
                tied.insert(region.offBy), tied.insert(region.chokeGroup);
        tied.erase(0);
        for (const ImportedRegion& region : regions)
        {
            std::vector<std::string> keys;
            if (tied.count(region.chokeGroup) != 0)
                keys.push_back("group " + std::to_string(region.chokeGroup));
            if (region.offBy != 0)
                keys.push_back("group " + std::to_string(region.offBy));
            if (region.monoHeader >= 0)
                keys.push_back("voice " + std::to_string(region.monoHeader));
            if (region.monoPerKeyHeader >= 0)
                keys.push_back("key voice " + std::to_string(region.monoPerKeyHeader) + " " +
                               std::to_string(region.record.keyLow) + "-" +
                               std::to_string(region.record.keyHigh));
            for (const std::string& key : keys)
                join(keys.front(), key);
            regionKeys.push_back(keys.empty() ? std::string() : keys.front());
        }
    }

    // The choke group of the region at index; 0 for none.
    int32_t of(size_t index)
    {
        if (regionKeys[index].empty())
            return 0;
        const std::string root = find(regionKeys[index]);
        return numbers.emplace(root, static_cast<int32_t>(numbers.size()) + 1).first->second;
    }

    // The number of regions in groups that off_by ties to groups which in SFZ do not all turn
    // each other, and themselves, off.
    int regionsInWidenedTies(const std::vector<ImportedRegion>& regions)
    {
        std::set<std::pair<int64_t, int64_t>> turnsOff; // (the group that starts, the group it ends)
        std::map<std::string, std::set<int64_t>> tiedGroups;
        for (const ImportedRegion& region : regions)
            if (region.offBy != 0)
            {
                turnsOff.insert({region.offBy, region.chokeGroup});
                std::set<int64_t>& tied = tiedGroups[find("group " + std::to_string(region.offBy))];
                tied.insert(region.offBy);
                tied.insert(region.chokeGroup);
            }
        std::set<int64_t> widened;
        for (const auto& [root, groups] : tiedGroups)
            for (const int64_t a : groups)
                for (const int64_t b : groups)
                    if (turnsOff.count({a, b}) == 0)
                        widened.insert(groups.begin(), groups.end());
        return static_cast<int>(std::count_if(regions.begin(), regions.end(),
                                              [&](const ImportedRegion& r)
                                              {
                                                  return (r.chokeGroup != 0 &&
                                                          widened.count(r.chokeGroup) != 0) ||
                                                         (r.offBy != 0 && widened.count(r.offBy) != 0);
                                              }));
    }

private:
    std::string find(const std::string& key)
    {
        std::string root = key;
        while (parent.count(root) != 0 && parent[root] != root)
            root = parent[root];
        return root;
    }

    void join(const std::string& a, const std::string& b)
    {
        const std::string rootA = find(a);
        const std::string rootB = find(b);
        parent[rootA] = rootA;
        parent[rootB] = rootA;
    }

    std::map<std::string, std::string> parent;
    std::vector<std::string> regionKeys;
    std::map<std::string, int32_t> numbers;
};

// Whether two regions can start on the same note: the same trigger, keys and velocities in
// common, key switches that can be in effect together, and not two turns of one round robin or
// random choice.
bool startTogether(const ImportedRegion& a, const ImportedRegion& b)
{
    const SampleRecord& x = a.record;
    const SampleRecord& y = b.record;
    if (a.release != b.release || x.keyLow > y.keyHigh || y.keyLow > x.keyHigh ||
        x.velocityLow > y.velocityHigh || y.velocityLow > x.velocityHigh)
        return false;
    if (!a.switchKeys.empty() && !b.switchKeys.empty() &&
        std::none_of(a.switchKeys.begin(), a.switchKeys.end(),
                     [&](int key) { return std::ranges::find(b.switchKeys, key) != b.switchKeys.end(); }))
        return false;
    const bool sameZone = a.choice == b.choice && x.keyLow == y.keyLow && x.keyHigh == y.keyHigh &&
                          x.velocityLow == y.velocityLow && x.velocityHigh == y.velocityHigh &&
                          a.sequenceLength == b.sequenceLength;
    if (a.choice == Choice::random && sameZone)
        return false;
    if (a.choice == Choice::roundRobin && sameZone)
        return a.sequencePosition == b.sequencePosition;
    return true;
}

// The number of regions that start on one note together with another region of their choke
// group: each start chokes the voices of its group, so the last of them cuts off the others.
int regionsChokedByLayers(const std::vector<ImportedRegion>& regions)
{
    std::map<int32_t, std::vector<const ImportedRegion*>> byChoke;
    for (const ImportedRegion& region : regions)
        if (region.record.chokeGroup != 0)
            byChoke[region.record.chokeGroup].push_back(&region);
    std::set<const ImportedRegion*> layered;
    for (auto& [choke, members] : byChoke)
    {
        // By lowest key, so that each region is compared only with those whose keys reach its own.
        std::stable_sort(members.begin(), members.end(),
                         [](const ImportedRegion* a, const ImportedRegion* b)
                         { return a->record.keyLow < b->record.keyLow; });
        for (size_t a = 0; a < members.size(); ++a)
            for (size_t b = a + 1;
                 b < members.size() && members[b]->record.keyLow <= members[a]->record.keyHigh; ++b)
                if (startTogether(*members[a], *members[b]))
                    layered.insert({members[a], members[b]});
    }
    return static_cast<int>(layered.size());
}

// The fit of the instrument's velocity curve to the velocity zones of the regions that follow
// velocity; each region learns its zone.
VelocityFit fitRegionVelocities(std::vector<ImportedRegion>& regions)
{
    std::vector<VelocityZone> zones;
    std::map<VelocityZone, int> index;
    for (ImportedRegion& region : regions)
    {
        if (region.record.ignoreVelocity != 0)
            continue;
        const VelocityZone zone{region.velocity, region.record.velocityLow, region.record.velocityHigh, 0};
        const auto [at, added] = index.emplace(zone, static_cast<int>(zones.size()));
        if (added)
            zones.push_back(zone);
        ++zones[static_cast<size_t>(at->second)].regions;
        region.velocityZone = at->second;
    }
    return fitVelocity(zones);
}

// The samples of a region: one, or one for each slice of its velocities that has a level of its
// own. Slices of one region share its audio.
void addSamples(const ImportedRegion& region, const VelocityFit& fit, std::vector<SampleEntry>& samples)
{
    if (region.velocityZone < 0)
    {
        samples.push_back({region.sound->path, region.record});
        return;
    }
    for (const VelocitySlice& slice : fit.zoneSlices[static_cast<size_t>(region.velocityZone)])
    {
        SampleEntry sample{region.sound->path, region.record};
        sample.record.velocityLow = slice.low;
        sample.record.velocityHigh = slice.high;
        sample.record.volume += static_cast<float>(slice.offsetDb);
        samples.push_back(sample);
    }
}

// A label in <control> names the instrument; else the SFZ file's name without its extension does.
std::string instrumentNameOf(const Document& document, const std::string& sfzPath)
{
    for (const Region& region : document.regions)
        if (const Opcode* label = region.find("label");
            label != nullptr && label->level == Level::control && !label->value.empty())
            return label->value;
    return std::filesystem::path(sfzPath).stem().string();
}

// A group's name: the label its regions share, or what it answers, with what sets it apart.
std::string groupName(const PlannedGroup& group)
{
    std::string label;
    bool shared = true;
    for (const Turns& turns : group.turns)
        for (const ImportedRegion* region : turns.regions)
        {
            if (label.empty() && shared)
                label = region->label;
            shared = shared && region->label == label;
        }
    std::string name = shared && !label.empty()   ? label
                       : group.key.switchKey >= 0 ? "Key switch " + keyName(group.key.switchKey)
                                                  : std::string("Sounds");
    if (group.key.choice == Choice::roundRobin)
        name += " round robin";
    if (group.key.choice == Choice::random)
        name += " random";
    if (group.key.release)
        name += " release";
    if (group.key.output != 0)
        name += " output " + std::to_string(group.key.output + 1);
    return name;
}
} // namespace

bool readSfzListing(const std::string& sfzPath, SfzListing& out)
{
    Document document;
    std::string error;
    if (!readSfz(sfzPath, document, error) || document.regions.empty())
        return false;
    out.name = instrumentNameOf(document, sfzPath);
    out.includedFiles = std::move(document.includedFiles);
    return true;
}

bool readSfzName(const std::string& sfzPath, std::string& name)
{
    SfzListing listing;
    if (!readSfzListing(sfzPath, listing))
        return false;
    name = listing.name;
    return true;
}

bool importSfz(const std::string& sfzPath, bool embedAudio, InstrumentDescription& instrument,
               std::vector<std::string>& notes, std::string& error)
{
    // Regions tell a refusal from a region left out by whether they set an error.
    error.clear();
    Document document;
    if (!readSfz(sfzPath, document, error))
        return false;
    SfzSamples samples(document);
    ImportNotes importNotes;
    std::vector<ImportedRegion> regions;
    for (const Region& region : document.regions)
    {
        ImportedRegion imported;
        bool played = false;
        if (!importRegion(region, samples, imported, played, importNotes, error))
            return false;
        if (played)
            regions.push_back(std::move(imported));
    }
    if (regions.empty())
    {
        error = sfzPath + ": no region plays a sample";
        return false;
    }

    InstrumentDescription built;
    built.name = instrumentNameOf(document, sfzPath);
    built.audioEmbedded = embedAudio;
    if (!embedAudio)
    {
        const auto onlyEmbedded =
            std::count_if(regions.begin(), regions.end(),
                          [](const ImportedRegion& r) { return !r.sound->playerReadsFromDisk; });
        if (onlyEmbedded > 0)
        {
            built.audioEmbedded = true;
            importNotes.add("--beside: the player reads from disk only WAV files of integer PCM; the audio "
                            "of every sample is embedded, since these play only embedded",
                            static_cast<int>(onlyEmbedded));
        }
    }
    InstrumentRecord& record = built.record;
    record.volume = sfzReferenceLevelDb;
    record.polyphony = record.storedPolyphony = importPolyphony;
    for (const ImportedRegion& region : regions)
        if (region.instrumentVoices > 0)
            record.polyphony = record.storedPolyphony = region.instrumentVoices;
    // Audio deeper than 16 bits is kept as float.
    for (const ImportedRegion& region : regions)
        if (region.sound->bytesPerSample > 2)
            record.sixteenBit = record.storedSixteenBit = 0;

    const VelocityFit fit = fitRegionVelocities(regions);
    record.velocityCurve = fit.curve;
    record.velocityFloor = fit.floorDb;
    const auto silent =
        std::find_if(regions.begin(), regions.end(), [](const ImportedRegion& r) { return r.silent; });
    if (silent != regions.end())
    {
        const auto count =
            std::count_if(regions.begin(), regions.end(), [](const ImportedRegion& r) { return r.silent; });
        const std::string which = count == 1 ? std::string("this region is")
                                             : std::to_string(count) + " regions, this the first, are";
        notes.push_back(silent->source->where.text() + ": " + which +
                        " silent when the instrument loads (level or sustain 0 with the controllers at their "
                        "start values)");
    }
    for (const ImportedRegion& region : regions)
        if (region.controllerRange.controller >= 0 &&
            controllerValueAtLoad(*region.source, region.controllerRange.controller) != 0.0)
            importNotes.add("locc/hicc: the player starts with its controllers at 0, not at set_ccN or the "
                            "controller's usual start value");

    Chokes chokes(regions);
    for (size_t i = 0; i < regions.size(); ++i)
        regions[i].record.chokeGroup = chokes.of(i);
    if (const int widened = chokes.regionsInWidenedTies(regions); widened > 0)
        importNotes.add("group and off_by: the groups tied by off_by turn each other and themselves off",
                        widened);
    if (const int layered = regionsChokedByLayers(regions); layered > 0)
        importNotes.add(
            "regions that start on the same note and share a choke (group and off_by, polyphony=1, "
            "note_polyphony=1) cut each other off as they start: only the last of them is heard",
            layered);

    GroupPlanner planner(static_cast<float>(std::abs(fit.floorDb + record.velocityOffset)), importNotes);
    for (const ImportedRegion& region : regions)
        planner.add(region);
    const int defaultSwitch = defaultSwitchKey(regions);
    const std::vector<PlannedGroup> planned = planner.groups(defaultSwitch);

    std::set<std::string> names;
    for (const PlannedGroup& plan : planned)
    {
        GroupEntry group;
        group.name = groupName(plan);
        for (int n = 2; !names.insert(group.name).second; ++n)
            group.name = groupName(plan) + " " + std::to_string(n);
        group.record = defaultGroupRecord();
        group.record.activation = plan.key.switchKey >= 0               ? activationNote
                                  : plan.key.program >= 0               ? activationProgram
                                  : plan.key.controller.controller >= 0 ? activationController
                                                                        : activationAlways;
        group.record.activationNote = std::max(plan.key.switchKey, 0);
        group.record.activationProgram = std::max(plan.key.program, 0);
        if (plan.key.controller.controller >= 0)
        {
            group.record.activationController = plan.key.controller.controller;
            group.record.activationValueLow = plan.key.controller.low;
            group.record.activationValueHigh = plan.key.controller.high;
        }
        group.record.selection = plan.key.choice == Choice::roundRobin ? selectionRoundRobin
                                 : plan.key.choice == Choice::random   ? selectionTotalRandom
                                                                       : selectionStack;
        group.record.releaseTrigger = plan.key.release ? 1 : 0;
        group.record.releaseTriggerFade = plan.key.releaseFadeMs;
        group.record.output = plan.key.output;
        for (const Turns& turns : plan.turns)
            for (const ImportedRegion* region : turns.regions)
                addSamples(*region, fit, group.samples);
        built.groups.push_back(std::move(group));
    }

    // Only the first group is active when the instrument loads; a key switch activates all of its.
    if (const int first = planned.front().key.switchKey; first >= 0)
    {
        if (defaultSwitch != first)
            notes.push_back("key switches: no sw_default names one in use; " + keyName(first) +
                            " is in effect until another key switch is pressed");
        const auto groupsOfFirst = std::count_if(
            planned.begin(), planned.end(), [&](const PlannedGroup& g) { return g.key.switchKey == first; });
        if (groupsOfFirst > 1)
            notes.push_back("key switches: until " + keyName(first) +
                            " or another key switch is pressed, only '" + built.groups.front().name +
                            "' of its " + std::to_string(groupsOfFirst) + " groups plays");
    }
    for (const std::string& warning : document.warnings)
        notes.push_back(warning);
    for (const auto& [header, skipped] : document.skippedHeaders)
        notes.push_back(skipped.first.text() + ": <" + header +
                        "> has no counterpart; what it holds is ignored (" + std::to_string(skipped.count) +
                        (skipped.count == 1 ? " header)" : " headers)"));
    for (const std::string& line : importNotes.lines())
        notes.push_back(line);

    instrument = std::move(built);
    return true;
}
} // namespace sfz
