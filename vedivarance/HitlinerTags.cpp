// The tag work of the vedivarance search: tag runs of a line, its tag
// context, and the re-marking of tag-file tags in a window of the chunk.
#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "reader/TagHandler.h"
#include "reader/TagSwapLists.h"
#include "vedivarance/HitlinerBufferProcessor.h"
#include "vedivarance/VedivaranceHolder.h"

namespace qs {
namespace {

// The first index from i below n whose kind ends the line (0) or may start
// a run (a tag, marker or kept-tag bit); n when there is none. Most lines
// hold none, and their kinds are passed 8 at a time.
int32_t NextRunOrEnd(const uint16_t* k, int32_t i, int32_t n) {
#if defined(__SSE2__)
  const __m128i bits = _mm_set1_epi16(static_cast<short>(0x8C00));
  const __m128i zero = _mm_setzero_si128();
  // Runs only while 8 full kinds remain, so nothing is read past n; the loop below takes the rest,
  // or the whole range where SSE2 is not available.
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + i));
    const __m128i plain = _mm_cmpeq_epi16(_mm_and_si128(v, bits), zero);
    const __m128i end = _mm_cmpeq_epi16(v, zero);
    // The xor with all ones turns "plain" into "has a run bit". The byte mask has two bits per
    // 16-bit kind, hence the halving below: a first stop at index 3 sets bits 6 and 7, and 6 / 2
    // gives 3.
    const uint32_t stop = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_xor_si128(plain, _mm_cmpeq_epi16(zero, zero)), end)));
    if (stop != 0) return i + static_cast<int32_t>(__builtin_ctz(stop) / 2);
  }
#endif
  for (; i < n; ++i)
    if (k[i] == 0 || (k[i] & 0x8C00) != 0) return i;
  return n;
}

}  // namespace

bool THitlinerBufferProcessor::TextHasSectionOrMediaTags() const {
  return fTagHandler && (fTagHandler->HasSectionTags || fTagHandler->HasMediaTags);
}

void THitlinerBufferProcessor::RemarkTags(int64_t start, int32_t count) {
  // A window that is not wholly inside the valid characters is refused and its kinds stay as they
  // are. Past this check, text and kinds are offset by the same start, which keeps the two arrays
  // in step.
  if (!fTagHandler || start < 0 || count <= 0 || start + count > ValidBufferCharacters()) return;
  if (ChunkIsUnicode())
    fTagHandler->CheckBufferForTagFileMarkup(ttho_keep, false, TextW() + start, Wchar_Kinds() + start,
                                             TagClearingMax(), static_cast<int32_t>(start), static_cast<size_t>(count));
  else
    fTagHandler->CheckBufferForTagFileMarkup(ttho_keep, false, TextA() + start, Wchar_Kinds() + start,
                                             TagClearingMax(), static_cast<int32_t>(start), static_cast<size_t>(count));
}

// ---- tags ------------------------------------------------------------------------------------

void THitlinerBufferProcessor::BuildTagPositions(THitlinerEntryRec& rec) {
  // Kept per thread so that its storage is reused from line to line; FindTagRuns empties it first.
  thread_local std::vector<TLineTagRun> runs;
  FindTagRuns(ftemp_wchar_kinds.data(), static_cast<int32_t>(ftemp_wchar_kinds.size()), runs);
  AddTagPositions(runs, rec);
}

// Walks the kinds once, up to a 0 or n. For {1, 0x400, 0x400, 0x803, 0x803, 1, 0} it records
// position 1, length 2, number 0 and then position 3, length 2, number 3.
void THitlinerBufferProcessor::FindTagRuns(const uint16_t* k, int32_t n, std::vector<TLineTagRun>& runs) {
  runs.clear();
  int32_t i = 0;
  // Runs of one kind: a blanked tag kept (0x400), a kept tag (0x801 + i), or
  // a text marker with the 0x8800 kinds that follow it.
  while (i < n && k[i] != 0) {
    // Plain characters (no tag, marker or kept-tag bit) are passed over at once.
    if ((k[i] & 0x8C00) == 0) {
      i = NextRunOrEnd(k, i + 1, n);
      continue;
    }
    const uint16_t kind = k[i];
    int32_t run = 1;
    int32_t number = -1;
    if (kind == 0x400) {
      while (i + run < n && k[i + run] == kind) ++run;
      number = 0;
    } else if ((kind & 0x8800) == 0x0800 && kind > 0x0800) {
      while (i + run < n && k[i + run] == kind) ++run;
      number = kind & 0x7FF;
    } else if ((kind & 0x8000) != 0 && i + 1 < n && k[i + 1] == 0x8800) {
      while (i + run < n && k[i + run] == 0x8800) ++run;
      // Adding 0x800 keeps marker numbers apart from those of kept tags, which end at 0x7FF. A
      // kind 0x8005 followed by two 0x8800 gives a run of 3 with number 2053.
      number = (kind & 0x7FF) + 0x800;
    } else {
      while (i + run < n && k[i + run] == kind) ++run;
    }
    // A number still at -1 means the run fits none of the three forms: it is stepped over as a
    // whole but not recorded.
    if (number >= 0) runs.push_back({i, run, number});
    i += run;
  }
}

void THitlinerBufferProcessor::AddTagPositions(const std::vector<TLineTagRun>& runs, THitlinerEntryRec& rec) {
  if (runs.empty()) return;
  THitlinerUnitState& st = HitlinerUnitState();
  bool have_style = false;
  TTagColourStyle style;
  const std::vector<TextTagRec>* tags = st.tag_handler ? &st.tag_handler->ArrayOfTagfileTags() : nullptr;
  const int32_t tag_count = tags ? static_cast<int32_t>(tags->size()) : 0;
  for (const TLineTagRun& r : runs) {
    TTagPositionRec t{};
    // Length, position and number are stored in 16 bits, so a line has to stay below 32768
    // characters for them to hold.
    t.used_length = static_cast<int16_t>(r.length);
    t.tag_position = static_cast<int16_t>(r.position);
    t.tagnumber_1Based = static_cast<int16_t>(r.number);
    if (r.number >= 1 && r.number <= tag_count) {
      const TStoredTagRec& s = (*tags)[static_cast<size_t>(r.number - 1)].FromSwapFile;
      t.tag_colours[0] = s.foreground_colour;
      t.tag_colours[1] = s.background_colour;
      // Nothing here clears this flag again. ComputeTagContext reads it and the positions added
      // below, so it has to run after this method for the same line.
      st.tag_file_tag_met = true;
    } else {
      // The style is fetched at the first run that needs it and reused for the rest of the line.
      if (!have_style) style = CurrentTagColourStyle(), have_style = true;
      t.tag_colours[0] = style.tag_text;
      t.tag_colours[1] = style.tag_background;
    }
    rec.tag_positions_in_line.Add(t);
  }
}

int32_t THitlinerBufferProcessor::ComputeTagContext(THitlinerEntryRec& rec) {
  // These members outlive the call, so they are reset first; otherwise a line without a context
  // would take over the previous line's.
  fCurrent_tag_Context.clear();
  fCurrent_tag_context_sw_nearness = 0;
  fCurrent_tag_context_Ptrpos = 0;
  int32_t result = 0;
  THitlinerUnitState& st = HitlinerUnitState();
  if (BufferDetails.HasSectionTags || BufferDetails.HasMediaTags) {
    if (const TSectionStartsList* starts = BufferDetails.SectionStarts) {
      // Searching from the end finds the last start at or before the line, provided the starts are
      // in ascending order. With starts at 100, 500 and 900, a line at 620 gets the text of 500
      // and a distance of 120.
      for (size_t i = starts->Count(); i-- > 0;) {
        const TSectionStart& s = (*starts)[i];
        if (static_cast<uint32_t>(s.byte_position) <= rec.base.byte_position) {
          fCurrent_tag_Context = s.text;
          fCurrent_tag_context_sw_nearness = static_cast<int32_t>(rec.base.byte_position) - s.byte_position;
          break;
        }
      }
    }
  } else if (st.tag_file_tag_met && st.tag_handler) {
    const std::vector<TextTagRec>& tags = st.tag_handler->ArrayOfTagfileTags();
    const int32_t tag_count = static_cast<int32_t>(tags.size());
    const auto& runs = rec.tag_positions_in_line.Items();
    // Searching from the end picks the nearest listed tag at or before the midpoint, given items
    // in line order. With tags at 10, 40 and 70 and midpoint 50, the one at 40 is taken; its
    // distance of 10 is kept only for a unique_tag and otherwise stays 0.
    for (size_t i = runs.size(); i-- > 0;) {
      const TTagPositionRec& t = runs[i];
      if (t.tagnumber_1Based >= 1 && t.tagnumber_1Based <= tag_count && t.tag_position <= rec.base.midpoint) {
        const TTagDisplay shown =
            st.tag_handler->TagToDisplay(t.tagnumber_1Based - 1, QSHolder->ReplaceTagsWithDescriptions);
        const std::u16string text = TTextTagHandler::Above32PointerToWide(shown.text.data(), shown.text.size());
        fCurrent_tag_context_Ptrpos = static_cast<int32_t>(fCurrent_tag_Context.size());
        fCurrent_tag_Context = text + fCurrent_tag_Context;
        if (tags[static_cast<size_t>(t.tagnumber_1Based - 1)].FromSwapFile.tag_type == unique_tag)
          fCurrent_tag_context_sw_nearness = rec.base.midpoint - t.tag_position;
        result = t.tagnumber_1Based;
        break;
      }
    }
  }
  // Most lines have no tag context: the empty word, held without the rare parts.
  THolderWord context(QSHolder->NewWordFromString(fCurrent_tag_Context));
  if (IsSharedEmptyWord(context.get()))
    rec.SetEmptyTagContext();
  else
    rec.MutableRare().tag_context = std::move(context);
  rec.base.tag_context_distance_from_SW = fCurrent_tag_context_sw_nearness;
  // The field is a single byte, so the value is held to 0-255 before the cast instead of wrapping
  // round.
  rec.base.tag_context_sort_Ptrpos = static_cast<uint8_t>(std::clamp(fCurrent_tag_context_Ptrpos, 0, 255));
  // Stays 0 when the context came from a section start or when there is none.
  rec.base.tag_number_1_based = result;
  return result;
}

}  // namespace qs
