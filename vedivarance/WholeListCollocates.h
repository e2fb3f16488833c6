// Collocates for a whole word list (T_WholeHitlinerHolder::
// ComputeAndSaveCollocatesForWholeWordList, WholeListCollocates.cpp): the
// name of a word's file within one run.
#pragma once

#include <set>
#include <string>

namespace qs {

// AcceptableFilename of the word (room left for a number) + ".txt", made
// unique against the names used earlier in the run, which it joins:
// "x.txt", then "x_2.txt", "x_3.txt" ...
std::u16string CollocateFileNameInRun(const std::u16string& word, std::set<std::u16string>& used);

}  // namespace qs
