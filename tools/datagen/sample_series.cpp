// The sample points series, loose in the data folder's "series/":
//   "Sample Cup": 9 roster robots on 125s and 250s at Amateur skill, 6 motos
//   in 3 rounds (motos 2, 4 and 6 end a round), 4 laps each, the last 6;
//   "Sample Open": the first 24 robots of the roster at Expert skill, 4 motos
//   in 2 rounds, 4 laps each, the last 6.
// Every moto is on the sample track (the only track yet).  Points for places
// 1 to 40: 25, 22, 20, 18, 16, then 15 down to 1, then 0; the same for the
// ranks of a round.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "datagen.h"
#include "race/robot_roster.h"
#include "sample_track.h"

namespace {

const int POINT_PLACES = 40;
const int TOP_POINTS[] = {25, 22, 20, 18, 16};
const int FULL_POINTS_BELOW_TOP = 15;       // 15 down to 1 after the top five

struct SeriesPlan {
    const char* file;
    const char* name;
    const char* skill;
    std::vector<int> robots;    // roster numbers
    int motos;
    int moto_laps, last_laps;
};

std::string points_line(bool used) {
    std::string line = " ";
    for (int p = 0; p < POINT_PLACES; p++) {
        int v = 0;
        if (used) {
            const int top = (int)(sizeof TOP_POINTS / sizeof TOP_POINTS[0]);
            v = p < top ? TOP_POINTS[p] : (p < top + FULL_POINTS_BELOW_TOP ? FULL_POINTS_BELOW_TOP - (p - top) : 0);
        }
        line += " " + std::to_string(v);
    }
    return line + "\n";
}

std::string series_text(const SeriesPlan& plan) {
    std::string t = "\"" + std::string(plan.name) + "\"\n";
    t += std::to_string(plan.robots.size()) + " " + plan.skill + "\n";
    for (size_t i = 0; i < plan.robots.size(); i++)
        t += (i ? " " : "") + std::to_string(plan.robots[i]);
    t += "\n" + std::to_string(plan.motos) + "\n";
    for (int m = 1; m <= plan.motos; m++) {
        const int laps = m == plan.motos ? plan.last_laps : plan.moto_laps;
        t += "\"Moto " + std::to_string(m) + "\" " + sample::FOLDER + " 0 " + std::to_string(laps) + "\n";
        t += points_line(true);
        t += points_line(m % 2 == 0);     // every second moto ends a round
    }
    return t;
}

// The first `count` roster numbers whose bike name holds one of the parts
// (any bike when there are none).
std::vector<int> roster_numbers(int count, const std::vector<const char*>& parts) {
    std::vector<int> out;
    for (int r = 0; r < ROBOT_ROSTER_ROWS && (int)out.size() < count; r++) {
        bool fits = parts.empty();
        for (const char* p : parts) fits |= strstr(robot_roster[r].bike, p) != nullptr;
        if (fits) out.push_back(atoi(robot_roster[r].number));
    }
    return out;
}

bool write_sample_series(const std::string& data_dir) {
    const SeriesPlan plans[] = {
        {"series/sample_cup.series", "Sample Cup", "Amateur", roster_numbers(9, {"125", "250"}), 6, 4, 6},
        {"series/sample_open.series", "Sample Open", "Expert", roster_numbers(24, {}), 4, 4, 6},
    };
    bool ok = true;
    for (const SeriesPlan& p : plans) {
        const std::string text = series_text(p);
        ok &= write_data_file(data_dir, p.file, text.data(), text.size());
    }
    return ok;
}

}  // namespace

DATAGEN_STEP("sample series", 310, write_sample_series);
