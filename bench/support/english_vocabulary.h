// The vocabulary of the generated English-like benchmark corpus: common
// English words (a few with accents) first, then words made of syllables, so
// that a rank always gives the same word.
#pragma once

#include <string>

namespace bench {

// Turns a rank into a word by a table lookup for low ranks and by base-32 digits spelled as
// syllables for the rest. Order matters in both tables: a word inserted here shifts the later
// common words and every syllable word by one rank. The accented words are UTF-8 bytes, and one
// literal is split because the letters after its escape would otherwise be read as more hex
// digits.
inline constexpr const char* kCommon[] = {
    "the", "of", "and", "to", "a", "in", "is", "it", "you", "that", "he", "was", "for", "on", "are", "with",
    "as", "I", "his", "they", "be", "at", "one", "have", "this", "from", "or", "had", "by", "hot", "word",
    "but", "what", "some", "we", "can", "out", "other", "were", "all", "there", "when", "up", "use", "your",
    "how", "said", "an", "each", "she", "which", "do", "their", "time", "if", "will", "way", "about", "many",
    "then", "them", "write", "would", "like", "so", "these", "her", "long", "make", "thing", "see", "him",
    "two", "has", "look", "more", "day", "could", "go", "come", "did", "number", "sound", "no", "most",
    "people", "my", "over", "know", "water", "than", "call", "first", "who", "may", "down", "side", "been",
    "now", "find", "any", "new", "work", "part", "take", "get", "place", "made", "live", "where", "after",
    "back", "little", "only", "round", "man", "year", "came", "show", "every", "good", "me", "give", "our",
    "under", "name", "very", "through", "just", "form", "sentence", "great", "think", "say", "help", "low",
    "line", "differ", "turn", "cause", "much", "mean", "before", "move", "right", "boy", "old", "too",
    "same", "tell", "does", "set", "three", "want", "air", "well", "also", "play", "small", "end", "put",
    "home", "read", "hand", "port", "large", "spell", "add", "even", "land", "here", "must", "big", "high",
    "such", "follow", "act", "why", "ask", "men", "change", "went", "light", "kind", "off", "need", "house",
    "caf\xC3\xA9", "na\xC3\xAFve", "fa\xC3\xA7" "ade", "Z\xC3\xBCrich", "r\xC3\xA9sum\xC3\xA9"};

// WordOfRank takes remainders by a literal 32, so this table must keep at least 32 entries, and
// entries beyond that would never be used.
inline constexpr const char* kSyllables[] = {"ba", "con", "de", "ex", "fo", "gra", "hen", "ing", "ja", "ka", "lo", "men",
                                  "ni", "or", "pre", "qua", "ri", "st", "tion", "un", "ver", "wa", "xy", "yo",
                                  "ze", "ble", "ty", "al", "ous", "ment", "er", "ly"};

// The word of a vocabulary rank: common words first, then syllable words.
inline std::string WordOfRank(int rank) {
  constexpr int common = sizeof(kCommon) / sizeof(kCommon[0]);
  if (rank < common) return kCommon[rank];
  auto r = static_cast<unsigned>(rank - common);
  std::string w = kSyllables[r % 32];
  r /= 32;
  // Digits come lowest first, and the loop runs at least once, so these words have two syllables
  // or more. With r counted from the end of the common words, 0 gives "baba", 32 gives "bacon" and
  // 1024 gives "babacon".
  do {
    w += kSyllables[r % 32];
    r /= 32;
  } while (r > 0);
  return w;
}

}  // namespace bench
