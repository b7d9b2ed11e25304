// Every voice command of a script, heard or not, as a hit (start and voice;
// its length and amplitude 0): what a script drumwav-import wrote places,
// for round trips through a MIDI file. A quiet hit placed at velocity 1 may
// add only zeros at the importer's own duration, and is placed all the same.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "script/commands.h"
#include "script/hits.h"
#include "script/lines.h"

namespace testing_support {

inline std::vector<script::hit> placed_hits(std::string_view text) {
  std::vector<script::hit> hits;
  const auto in = std::make_unique<script::line_reader>(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  while (in->next() == script::line_reader::status::line) {
    const script::line_class l = script::classify_line(in->text());
    const script::command* c =
        l.what == script::line_class::kind::command ? script::find_command(l.name) : nullptr;
    if (c != nullptr) {
      hits.push_back({c->voice, script::ms_to_samples(l.nums.v[0]), 0, 0, in->line_number()});
    }
  }
  return hits;
}

}  // namespace testing_support
