// The standard headings table; see StandardHeadings.h.
#include "results/StandardHeadings.h"

#include <array>

#include "engine/BaseGridRecords.h"

namespace qs {
namespace {

// Short names for the cell data kinds, to keep the rows below narrow. Each row reads: heading
// text, heading kind, data kind, decimals, width, and whether the column carries totals.
// StandardGridHeadings copies these six values into the grid heading.
constexpr uint8_t T = gdk_text, N = gdk_number, D = gdk_date;

// Nine columns, two of them headed "%": the one after Freq. carries totals and the one after Texts
// does not. Heading text is therefore not a unique key, and a column has to be found by its
// position.
constexpr TStandardHeading kWordList[] = {
    {u"N", shk_count, N, 0, 6, false},         {u"Word", shk_word, T, 0, 20, false},
    {u"Freq.", shk_count, N, 0, 8, true},      {u"%", shk_share, N, 2, 7, true},
    {u"Texts", shk_count, N, 0, 6, false},     {u"%", shk_share, N, 2, 7, false},
    {u"Dispersion", shk_decimals, N, 2, 8, false}, {u"Lemmas", shk_count, N, 0, 8, false},
    {u"Set", shk_text, T, 0, 6, false},
};

// Thirteen columns. Freq. and RC. Freq. are the two that carry totals. P has six decimals where
// the other measures have two, as a value like 0.000012 would otherwise show as 0.00.
constexpr TStandardHeading kKeyWordList[] = {
    {u"N", shk_count, N, 0, 6, false},          {u"Key word", shk_word, T, 0, 20, false},
    {u"Freq.", shk_count, N, 0, 8, true},       {u"%", shk_share, N, 2, 7, false},
    {u"Texts", shk_count, N, 0, 6, false},      {u"RC. Freq.", shk_count, N, 0, 8, true},
    {u"RC. %", shk_share, N, 2, 7, false},      {u"BIC", shk_decimals, N, 2, 8, false},
    {u"Keyness", shk_decimals, N, 2, 8, false}, {u"Log ratio", shk_decimals, N, 2, 8, false},
    {u"P", shk_decimals, N, 6, 10, false},      {u"Lemmas", shk_count, N, 0, 8, false},
    {u"Set", shk_text, T, 0, 6, false},
};

// Eight columns. Texts and its "%" come ahead of Freq. here, the opposite of the word list, so
// column numbers cannot be carried over from one table to the other.
constexpr TStandardHeading kKeyWordDatabase[] = {
    {u"N", shk_count, N, 0, 6, false},          {u"Key word", shk_word, T, 0, 20, false},
    {u"Texts", shk_count, N, 0, 6, false},      {u"%", shk_share, N, 2, 7, false},
    {u"Freq.", shk_count, N, 0, 8, true},       {u"Associates", shk_count, N, 0, 8, false},
    {u"Related words", shk_text, T, 0, 40, false}, {u"Set", shk_text, T, 0, 6, false},
};

// Used for lt_associates. It has six columns, none with totals, and Strength is shown to three
// decimals.
constexpr TStandardHeading kKeyWordDatabaseAssociates[] = {
    {u"N", shk_count, N, 0, 6, false},     {u"Associate", shk_word, T, 0, 20, false},
    {u"Strength", shk_decimals, N, 3, 8, false}, {u"Texts", shk_count, N, 0, 6, false},
    {u"%", shk_share, N, 2, 7, false},     {u"Set", shk_text, T, 0, 6, false},
};

// Sixteen columns. Word # stands alone, while sentence, paragraph, heading and section each have a
// number column followed by a position column, the first a plain count and the second a share with
// two decimals. The last column is headed "%" but is of kind shk_decimals, unlike the "%" columns
// of the word and key-word tables, which are shk_share. Date is the one column in these tables
// with the date data kind.
constexpr TStandardHeading kVedivarance[] = {
    {u"N", shk_count, N, 0, 6, false},          {u"Line", shk_line, T, 0, 60, false},
    {u"Set", shk_text, T, 0, 6, false},         {u"Tag", shk_text, T, 0, 10, false},
    {u"Word #", shk_count, N, 0, 8, false},     {u"Sent. #", shk_count, N, 0, 7, false},
    {u"Sent. Pos.", shk_share, N, 2, 7, false}, {u"Para. #", shk_count, N, 0, 7, false},
    {u"Para. Pos.", shk_share, N, 2, 7, false}, {u"Head. #", shk_count, N, 0, 7, false},
    {u"Head. Pos.", shk_share, N, 2, 7, false}, {u"Sect. #", shk_count, N, 0, 7, false},
    {u"Sect. Pos.", shk_share, N, 2, 7, false}, {u"File", shk_text, T, 0, 20, false},
    {u"Date", shk_date, D, 0, 10, false},       {u"%", shk_decimals, N, 2, 7, false},
};

// Six columns. Freq. carries no totals here, although the column of that name in the word list
// does.
constexpr TStandardHeading kVedivaranceClusters[] = {
    {u"N", shk_count, N, 0, 6, false},   {u"Cluster", shk_word, T, 0, 30, false},
    {u"Freq.", shk_count, N, 0, 8, false}, {u"Set", shk_text, T, 0, 6, false},
    {u"Length", shk_count, N, 0, 6, false}, {u"Related", shk_text, T, 0, 40, false},
};

// Vedivarance plot: the plot column's cells are plot cells.
constexpr TStandardHeading kVedivarancePlot[] = {
    {u"N", shk_count, N, 0, 6, false},          {u"File", shk_word, T, 0, 20, false},
    {u"Words", shk_count, N, 0, 8, false},      {u"Hits", shk_count, N, 0, 6, false},
    {u"per 1,000", shk_share, N, 2, 8, false},  {u"Dispersion", shk_decimals, N, 3, 8, false},
    {u"Plot", shk_text, gdk_plot, 0, 40, false},
};

// Patterns: N, then the positions five left to five right of the search word.
constexpr TStandardHeading kPatterns[] = {
    {u"N", shk_count, N, 0, 6, false},      {u"L5", shk_text, T, 0, 12, false},
    {u"L4", shk_text, T, 0, 12, false},     {u"L3", shk_text, T, 0, 12, false},
    {u"L2", shk_text, T, 0, 12, false},     {u"L1", shk_text, T, 0, 12, false},
    {u"Centre", shk_text, T, 0, 12, false}, {u"R1", shk_text, T, 0, 12, false},
    {u"R2", shk_text, T, 0, 12, false},     {u"R3", shk_text, T, 0, 12, false},
    {u"R4", shk_text, T, 0, 12, false},     {u"R5", shk_text, T, 0, 12, false},
};

// Collocates: the position columns (one per span position) follow these.
constexpr TStandardHeading kCollocates[] = {
    {u"N", shk_count, N, 0, 6, false},            {u"Word", shk_word, T, 0, 15, false},
    {u"With", shk_text, T, 0, 12, false},         {u"Dice", shk_decimals, N, 3, 8, false},
    {u"MI", shk_decimals, N, 3, 8, false},        {u"MI3", shk_decimals, N, 3, 8, false},
    {u"Z score", shk_decimals, N, 3, 8, false},   {u"Log Likelihood", shk_decimals, N, 3, 8, false},
    {u"T score", shk_decimals, N, 3, 8, false},   {u"Log Ratio", shk_decimals, N, 3, 8, false},
    {u"Cond. Prob. A", shk_decimals, N, 3, 8, false}, {u"Cond. Prob. B", shk_decimals, N, 3, 8, false},
    {u"Delta P A", shk_decimals, N, 3, 8, false}, {u"Delta P B", shk_decimals, N, 3, 8, false},
    {u"Set", shk_text, T, 0, 6, false},           {u"Texts", shk_count, N, 0, 6, false},
    {u"Total", shk_count, N, 0, 7, false},        {u"Total Left", shk_count, N, 0, 7, false},
    {u"Total Right", shk_count, N, 0, 7, false},
};

// Key-word plots: the plot column is drawn from the row's positions.
constexpr TStandardHeading kKeyWordPlot[] = {
    {u"N", shk_count, N, 0, 6, false},          {u"Key word", shk_word, T, 0, 20, false},
    {u"Dispersion", shk_decimals, N, 3, 8, false}, {u"Keyness", shk_decimals, N, 2, 8, false},
    {u"Links", shk_count, N, 0, 7, false},      {u"Hits", shk_count, N, 0, 7, false},
    {u"Plot", shk_text, gdk_plot, 0, 40, false},
};

// Five columns; the last is a wide text column for the linked words, next to their count in Links.
constexpr TStandardHeading kKeyWordLinks[] = {
    {u"N", shk_count, N, 0, 6, false},     {u"Key word", shk_word, T, 0, 20, false},
    {u"Links", shk_count, N, 0, 7, false}, {u"Hits", shk_count, N, 0, 7, false},
    {u"Linked key words", shk_text, T, 0, 40, false},
};

// The shortest table, with three columns. StandardHeadingsOf takes the length from the array, so a
// row added here needs no count changed elsewhere.
constexpr TStandardHeading kKeyWordClusters[] = {
    {u"N", shk_count, N, 0, 6, false},
    {u"Key cluster", shk_word, T, 0, 30, false},
    {u"Freq.", shk_count, N, 0, 8, false},
};

// Timeline: per search word (and overall), then the timeline cell itself.
constexpr TStandardHeading kTimeline[] = {
    {u"N", shk_count, N, 0, 6, false},           {u"Search word", shk_word, T, 0, 20, false},
    {u"Words", shk_count, N, 0, 10, false},      {u"Hits", shk_count, N, 0, 8, false},
    {u"Hits per 1,000", shk_share, N, 2, 8, false}, {u"Dispersion", shk_decimals, N, 3, 8, false},
    {u"Timeline", shk_text, gdk_timeline, 0, 60, false},
};

// Statistics: N, the text, then stats_sort_system from text size on.
constexpr std::array<TStandardHeading, 78> MakeStatistics() {
  // 28 named columns and 50 word-length columns make 78. A new heading means raising the size
  // here, in the return type and at kStatistics. With too many rows the write past the end fails
  // at compile time, but with too few the spare slots compile as blank headings.
  std::array<TStandardHeading, 78> t{};
  // Plain amounts such as tokens, sentences and sections carry totals. Ratios, means and
  // deviations do not, since adding them up over texts has no meaning. Types does not either: a
  // word found in two texts would be counted twice.
  const TStandardHeading named[] = {
      {u"N", shk_count, N, 0, 6, false},
      {u"Text file", shk_word, T, 0, 20, false},
      {u"Bytes", shk_count, N, 0, 10, true},
      {u"Tokens in text", shk_count, N, 0, 10, true},
      {u"Tokens used for word list", shk_count, N, 0, 10, true},
      {u"Sum of entries", shk_count, N, 0, 10, true},
      {u"Types", shk_count, N, 0, 8, false},
      {u"Type/token ratio", shk_share, N, 2, 8, false},
      {u"Standardised TTR", shk_share, N, 2, 8, false},
      {u"STTR std.dev.", shk_decimals, N, 2, 8, false},
      {u"STTR basis", shk_count, N, 0, 8, false},
      {u"Mean word length", shk_decimals, N, 2, 8, false},
      {u"Word length std.dev.", shk_decimals, N, 2, 8, false},
      {u"Sentences", shk_count, N, 0, 8, true},
      {u"Mean sentence length", shk_decimals, N, 2, 8, false},
      {u"Sentence std.dev.", shk_decimals, N, 2, 8, false},
      {u"Paragraphs", shk_count, N, 0, 8, true},
      {u"Mean paragraph length", shk_decimals, N, 2, 8, false},
      {u"Paragraph std.dev.", shk_decimals, N, 2, 8, false},
      {u"Headings", shk_count, N, 0, 8, true},
      {u"Mean heading length", shk_decimals, N, 2, 8, false},
      {u"Heading std.dev.", shk_decimals, N, 2, 8, false},
      {u"Sections", shk_count, N, 0, 8, true},
      {u"Mean section length", shk_decimals, N, 2, 8, false},
      {u"Section std.dev.", shk_decimals, N, 2, 8, false},
      {u"Numbers removed", shk_count, N, 0, 8, true},
      {u"Stoplist tokens", shk_count, N, 0, 8, true},
      {u"Stoplist types", shk_count, N, 0, 8, false},
  };
  // Shared by both loops, so the word-length columns start right after the last named one, at
  // index 28.
  size_t i = 0;
  for (const TStandardHeading& h : named) t[i++] = h;
  // The column for n letters lies at index 27 + n: one letter at 28, ten letters at 37. The last,
  // at 77, is open-ended and stands for 50 letters or more.
  constexpr const char16_t* kLetters[50] = {
      u"1-letter words",  u"2-letter words",  u"3-letter words",  u"4-letter words",  u"5-letter words",
      u"6-letter words",  u"7-letter words",  u"8-letter words",  u"9-letter words",  u"10-letter words",
      u"11-letter words", u"12-letter words", u"13-letter words", u"14-letter words", u"15-letter words",
      u"16-letter words", u"17-letter words", u"18-letter words", u"19-letter words", u"20-letter words",
      u"21-letter words", u"22-letter words", u"23-letter words", u"24-letter words", u"25-letter words",
      u"26-letter words", u"27-letter words", u"28-letter words", u"29-letter words", u"30-letter words",
      u"31-letter words", u"32-letter words", u"33-letter words", u"34-letter words", u"35-letter words",
      u"36-letter words", u"37-letter words", u"38-letter words", u"39-letter words", u"40-letter words",
      u"41-letter words", u"42-letter words", u"43-letter words", u"44-letter words", u"45-letter words",
      u"46-letter words", u"47-letter words", u"48-letter words", u"49-letter words", u"50+-letter words",
  };
  // These columns differ in their text alone: each is a count without decimals, 8 wide, and
  // carries totals.
  for (const char16_t* text : kLetters) t[i++] = {text, shk_count, N, 0, 8, true};
  return t;
}
// Built while compiling, so the table needs no set-up at run time and can be read from other
// static initialisers.
constexpr std::array<TStandardHeading, 78> kStatistics = MakeStatistics();

}  // namespace

// Returns a view and copies nothing. The tables are constants at namespace scope, so the span
// stays valid for the whole run and its size follows the array. This is the single place where a
// list type is tied to its table, and the two functions below go through it.
std::span<const TStandardHeading> StandardHeadingsOf(TTextoriumList list_type) {
  switch (list_type) {
    case lt_wordlist: return kWordList;
    case lt_keywords: return kKeyWordList;
    case lt_keywords_database: return kKeyWordDatabase;
    case lt_associates: return kKeyWordDatabaseAssociates;
    case lt_keyword_plot: return kKeyWordPlot;
    case lt_keyword_links: return kKeyWordLinks;
    case lt_keyword_clusters: return kKeyWordClusters;
    case lt_collocates: return kCollocates;
    case lt_vedivarance: return kVedivarance;
    case lt_vedivarance_clusters: return kVedivaranceClusters;
    case lt_patterns: return kPatterns;
    case lt_vedivarance_plot: return kVedivarancePlot;
    case lt_statistics: return kStatistics;
    case lt_timeline: return kTimeline;
    // List types without a table get an empty span. That includes some that have names and
    // signatures, such as the index, the clumps and detailed consistency, so callers have to cope
    // with no headings.
    default: return {};
  }
}

// Counts the fixed columns: 9 for a word list, 78 for statistics, 0 for a type without a table.
// For collocates it gives 19, which leaves out the position columns that follow them.
int32_t OfficialStandardNOfHeaders(TTextoriumList list_type) {
  return static_cast<int32_t>(StandardHeadingsOf(list_type).size());
}

// Makes a new list on each call, so a caller can change widths or add columns without touching the
// constant tables. A type without a table gives a list with nothing added.
TGridHeaderList StandardGridHeadings(TTextoriumList list_type) {
  TGridHeaderList list;
  int32_t c = 0;
  for (const TStandardHeading& s : StandardHeadingsOf(list_type)) {
    // A fresh heading for each row, so members not set below keep their defaults and nothing
    // carries over from the row before.
    TGridHeading h;
    // Numbers the columns from 0 in table order, so in a word list N is 0, Word is 1 and Freq. is
    // 2. Inserting a row in the middle of a table shifts the number of each column after it.
    h.true_col = c++;
    h.text = s.text;
    h.kind = s.kind;
    h.data_kind = s.data_kind;
    h.decimals = s.decimals;
    h.width = s.width;
    h.carries_totals = s.totals;
    // The heading is handed over by move, which spares a copy of its text; h is not used again in
    // this round.
    list.Add(std::move(h));
  }
  return list;
}

}  // namespace qs
