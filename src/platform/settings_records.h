// The settings records that every program of the suite exchanges through the shared-settings
// store, and the progress record handed to the controller. Each one is a wire format: its
// size and the offset of every field are fixed, bytes no field names are carried unchanged.
// All values are little-endian; Boolean fields are one byte (0 False, anything else True);
// texts are UTF-16 code units, zero-terminated when shorter than their field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace vx {

// ---- fixed UTF-16 text fields ---------------------------------------------------------------
// The text of a field up to its first zero (or the whole field).
std::u16string FixedText16(const char16_t* field, std::size_t capacity);
// Stores at most max_chars units of text and zero-fills the rest of the field.
void SetFixedText16(char16_t* field, std::size_t capacity, std::u16string_view text, std::size_t max_chars);
// UTF-8 forms of the two above.
std::string FixedTextUtf8(const char16_t* field, std::size_t capacity);
void SetFixedTextUtf8(char16_t* field, std::size_t capacity, std::string_view text, std::size_t max_chars);

#pragma pack(push, 1)

// ---- text settings --------------------------------------------------------------------------

// Font block of the text settings (204 bytes, at 330 of the record).
struct TTextFontBlock {
  std::uint8_t charset;  // 0 (carried with the block)
  std::uint8_t size;     // 1 font size in points
  char16_t name[101];    // 2 up to 100 characters
};
static_assert(sizeof(TTextFontBlock) == 204);

// Unwanted-tag settings (24 bytes): the six flags of the kinds of tag to ignore come first.
struct TIgnore_tag_type {
  std::uint8_t kinds[6];
  std::uint8_t reserved[18];
};
static_assert(sizeof(TIgnore_tag_type) == 24);

// One text marker (204 bytes): the marker text, then the automatic flag at byte 201.
struct TTextMarkerSetting {
  char16_t text[100];           // 0 up to 100 characters (not zero-terminated when full)
  std::uint8_t reserved200;     // 200
  std::uint8_t automatic;       // 201 found by rule, the text is not used
  std::uint8_t reserved202[2];  // 202
};
static_assert(sizeof(TTextMarkerSetting) == 204);

// Marker kinds 14..21 in this order; the record holds marker m at position m - 14.
enum TTextMarkerKind : int {
  tmSentenceStart = 14,
  tmSentenceEnd,
  tmParagraphStart,
  tmParagraphEnd,
  tmHeadingStart,
  tmHeadingEnd,
  tmSectionStart,
  tmSectionEnd
};

// One text language (1040 bytes, zero-filled for a new language): the same bytes as the
// language block that begins the text settings.
struct Tfixed_lang_details32 {
  std::uint8_t extra_end;         // 0 extra symbols allowed at the end of a word
  std::uint8_t extra_start;       // 1 extra symbols allowed at the start of a word
  std::uint8_t reserved2[2];      // 2
  std::uint32_t sort_lcid;        // 4 the locale the language sorts as
  std::uint8_t preference;        // 8 0 not installed, 1 available, 2 alternative, 3 main
  std::uint8_t reserved9[36];     // 9
  std::uint8_t hyphen;            // 45 a hyphen breaks a word
  std::uint16_t win_codepage;     // 46
  std::uint16_t dos_codepage;     // 48
  char16_t extra_ansi[11];        // 50 at most 10 characters, zero-terminated
  std::uint8_t reserved72[258];   // 72
  TTextFontBlock font;            // 330 character set, size, name (at most 100)
  std::uint8_t reserved534[402];  // 534
  char16_t name[51];              // 936 at most 50 characters, zero-terminated
  std::uint8_t reserved1038[2];   // 1038
};

// The text settings (3028 bytes). Bytes 0..1039 are the language block.
struct TTextsett_rec32 {
  // -- language block (Tfixed_lang_details32, 1040 bytes) --
  std::uint8_t extra_chars_at_end;    // 0
  std::uint8_t extra_chars_at_start;  // 1
  std::uint8_t written_by_holder;     // 2 set to 1 when a holder writes the record
  std::uint8_t reserved3;             // 3
  std::uint32_t lcid;                 // 4 locale identifier of the text language
  std::uint8_t lang_preference;       // 8 0 not installed, 1 available, 2 alternative, 3 main
  std::uint8_t reserved9[36];         // 9
  std::uint8_t hyphens_separate;      // 45
  std::uint16_t codepage;             // 46 ANSI code page
  std::uint16_t dos_codepage;         // 48
  char16_t extra_word_chars[10];      // 50 up to 10 characters
  std::uint8_t reserved70[260];       // 70
  TTextFontBlock font;                // 330
  std::uint8_t reserved534[402];      // 534
  char16_t language_name[51];         // 936
  std::uint8_t reserved1038[2];       // 1038
  // -- rest of the text settings --
  std::uint8_t tag_treatment;         // 1040 0..3
  std::uint8_t reserved1041[5];       // 1041
  std::uint8_t ignore_unwanted_tags;  // 1046
  std::uint8_t include_numbers;       // 1047
  TIgnore_tag_type unwanted_tags;     // 1048
  TTextMarkerSetting markers[8];      // 1072 sentence start .. section end
  std::int32_t max_word_length;       // 2704 0 or less: no limit
  std::uint8_t tag_display;           // 2708 0..3
  std::uint8_t reserved2709[319];     // 2709
};

// ---- index settings -------------------------------------------------------------------------

// Settings of the word-pair pass and of the relation statistics (180 bytes, at 3032).
struct TRelation_settings32 {
  std::uint8_t reserved0;         // 0
  std::uint8_t stop_at;           // 1 stop-at kind 0..6
  std::uint8_t omit_same_type;    // 2 omit a pair of a word with itself
  std::uint8_t omit_numbers;      // 3 omit words containing "#"
  std::uint8_t pairs_both_ways;   // 4
  std::uint8_t recompute_tokens;  // 5
  std::uint8_t both_sides;        // 6 collocates on both sides
  std::uint8_t stoplist_mode;     // 7 0 none, 1 word 1, 2 word 2, 3 both
  std::uint8_t any_rule;          // 8 a pair passes when any statistic passes
  std::uint8_t reserved9[7];      // 9
  std::int32_t span;              // 16 tokens on each side of a base word
  std::int32_t min_joint_freq;    // 20
  float max_base_freq_percent;    // 24
  float thresholds[11];           // 28 Dice, MI, MI3, Z, LogL, T, LogRatio, CondProbA,
                                  //    CondProbB, DeltaPA, DeltaPB
  std::uint8_t reserved72[24];    // 72
  std::int32_t min_texts;         // 96
  std::int32_t min_word2_freq;    // 100
  std::uint8_t reserved104[76];   // 104
};
static_assert(sizeof(TRelation_settings32) == 180);

// Settings of clusters and of base-word selection (40 bytes, at 3244).
struct TWordClusterSettingsRec {
  std::int32_t min_cluster_size;           // 0
  std::int32_t min_texts;                  // 4
  float max_freq_percent;                  // 8 working percentage
  std::uint8_t reserved12[4];              // 12
  std::int32_t max_cluster_size;           // 16
  std::int32_t max_seconds_per_word;       // 20
  std::uint8_t phrase_frames_off;          // 24
  std::uint8_t dispersion;                 // 25
  std::uint8_t flags26[2];                 // 26 two flags of the word-list tool
  std::uint8_t use_stoplist;               // 28
  std::uint8_t exclude_stoplist_clusters;  // 29
  std::uint8_t reserved30[2];              // 30
  std::int32_t min_freq;                   // 32 minimum frequency of a base word and a cluster
  std::uint8_t reserved36[4];              // 36
};
static_assert(sizeof(TWordClusterSettingsRec) == 40);

// The settings of a word index (3352 bytes).
struct TVocabroll_index_settings_rec {
  std::int32_t running_word_base;            // 0 stored as -v - 1 in the current layout
  TTextsett_rec32 text_settings;             // 4
  TRelation_settings32 relation;             // 3032
  std::int32_t conc_save_value;              // 3212 from the concordance save settings
  std::uint8_t reserved3216[24];             // 3216
  std::int32_t tokens_not_counted;           // 3240
  TWordClusterSettingsRec cluster;           // 3244
  std::uint8_t reserved3284;                 // 3284
  std::uint8_t clusters_per_text;            // 3285
  std::uint8_t unicode;                      // 3286 the words are UTF-16
  std::uint8_t unicode_set_explicitly;       // 3287
  std::int32_t save_count;                   // 3288 kept at 1 or more by a save
  std::int32_t min_freq_at_load;             // 3292 also the minimum groups of a main word
  std::int32_t running_words_at_text_start;  // 3296
  std::uint8_t reserved3300[52];             // 3300
};

// ---- braidlet tool settings -----------------------------------------------------------------

// Display settings of the braidlet tool (96 bytes).
struct TBraidletSettings {
  std::uint8_t as_tree;            // 0
  std::uint8_t frequency_sort;     // 1 main words sorted by number of groups
  std::uint8_t conc_request_flag;  // 2 set on the holder's copy for a concordance request
  std::uint8_t reserved3[5];       // 3
  char16_t copy_separator;         // 8 between cells when trees are copied
  std::uint8_t reserved10[86];     // 10
};

// One statistic of the relation checks (8 bytes): the first byte enables it, the other seven
// belong to the threshold test.
struct TRelationCheckEntry {
  std::uint8_t enabled;
  std::uint8_t test[7];
};
static_assert(sizeof(TRelationCheckEntry) == 8);

// Relation checks of the braidlet tool (256 bytes).
struct TBraidletMutualChecks {
  std::uint8_t search_word_filter;  // 0
  std::uint8_t hide_on_failure;     // 1
  std::uint8_t list_all_passing;    // 2
  std::uint8_t reserved3;           // 3
  TRelationCheckEntry stats[11];    // 4 + 8s, s in the statistics order
  std::uint8_t reserved92[164];     // 92
};

// ---- moving-window settings -------------------------------------------------------------------

// Settings of the moving-window analysis (64 bytes); only the minimum count of a window item
// is read by this tool.
struct TMovingWindowSettings {
  std::uint8_t reserved0[12];   // 0
  std::int32_t min_item_freq;   // 12 a window keeps the types met at least this often
  std::uint8_t reserved16[48];  // 16
};

// ---- smaller shared records -----------------------------------------------------------------

// Tag preferences (64 bytes): only byte 0 has a meaning for the tools.
struct TTagPreferences {
  std::uint8_t replace_tags_with_descriptions;  // 0
  std::uint8_t reserved[63];
};

// One select-within context in its UTF-16 form (496 bytes), numbered 1..28.
struct TSelectWithinContextW {
  char16_t text1[81];              // 0
  char16_t text2[81];              // 162
  char16_t text3[81];              // 324
  std::uint8_t reserved486[2];     // 486
  std::int32_t value;              // 488 in use when above 0; also a skip length
  std::uint8_t flag492;            // 492
  std::uint8_t second_is_pattern;  // 493 check the second text as a character class
  std::uint8_t reserved494[2];     // 494
};

// The concordance tool's collocation horizons (two signed 16-bit values).
struct TCollocHorizons {
  std::int16_t left;
  std::int16_t right;
};

// ---- progress record ------------------------------------------------------------------------

// The progress parameters handed to the controller (832 bytes).
struct tProgressParams {
  std::int32_t reserved0;        // 0 not set by a tool
  std::int32_t this_percent;     // 4
  std::int32_t overall_percent;  // 8
  std::int32_t centre_x;         // 12 centre of the tool's main window, screen coordinates
  std::int32_t centre_y;         // 16
  std::int32_t reserved20;       // 20 not set by a tool
  std::int32_t running_words;    // 24
  char16_t short_message[201];   // 28 at most 200 used, zero-terminated
  char16_t long_message[201];    // 430 the same
};

#pragma pack(pop)

// ---- sizes and key offsets --------------------------------------------------------------------
static_assert(sizeof(TTextsett_rec32) == 3028);
static_assert(offsetof(TTextsett_rec32, lcid) == 4);
static_assert(offsetof(TTextsett_rec32, hyphens_separate) == 45);
static_assert(offsetof(TTextsett_rec32, codepage) == 46);
static_assert(offsetof(TTextsett_rec32, extra_word_chars) == 50);
static_assert(offsetof(TTextsett_rec32, font) == 330);
static_assert(offsetof(TTextsett_rec32, font) + offsetof(TTextFontBlock, size) == 331);
static_assert(offsetof(TTextsett_rec32, font) + offsetof(TTextFontBlock, name) == 332);
static_assert(offsetof(TTextsett_rec32, language_name) == 936);
static_assert(offsetof(TTextsett_rec32, tag_treatment) == 1040);
static_assert(offsetof(TTextsett_rec32, ignore_unwanted_tags) == 1046);
static_assert(offsetof(TTextsett_rec32, include_numbers) == 1047);
static_assert(offsetof(TTextsett_rec32, unwanted_tags) == 1048);
static_assert(offsetof(TTextsett_rec32, markers) == 1072);
static_assert(offsetof(TTextsett_rec32, markers) + offsetof(TTextMarkerSetting, automatic) == 1072 + 201);
static_assert(offsetof(TTextsett_rec32, max_word_length) == 2704);
static_assert(offsetof(TTextsett_rec32, tag_display) == 2708);

static_assert(sizeof(Tfixed_lang_details32) == 1040);
static_assert(offsetof(Tfixed_lang_details32, sort_lcid) == offsetof(TTextsett_rec32, lcid));
static_assert(offsetof(Tfixed_lang_details32, preference) == offsetof(TTextsett_rec32, lang_preference));
static_assert(offsetof(Tfixed_lang_details32, hyphen) == offsetof(TTextsett_rec32, hyphens_separate));
static_assert(offsetof(Tfixed_lang_details32, win_codepage) == offsetof(TTextsett_rec32, codepage));
static_assert(offsetof(Tfixed_lang_details32, dos_codepage) == offsetof(TTextsett_rec32, dos_codepage));
static_assert(offsetof(Tfixed_lang_details32, extra_ansi) == offsetof(TTextsett_rec32, extra_word_chars));
static_assert(offsetof(Tfixed_lang_details32, font) == offsetof(TTextsett_rec32, font));
static_assert(offsetof(Tfixed_lang_details32, name) == offsetof(TTextsett_rec32, language_name));

static_assert(sizeof(TVocabroll_index_settings_rec) == 3352);
static_assert(offsetof(TVocabroll_index_settings_rec, text_settings) == 4);
static_assert(offsetof(TVocabroll_index_settings_rec, relation) == 3032);
static_assert(offsetof(TVocabroll_index_settings_rec, relation) + offsetof(TRelation_settings32, stop_at) == 3033);
static_assert(offsetof(TVocabroll_index_settings_rec, relation) + offsetof(TRelation_settings32, stoplist_mode) ==
              3039);
static_assert(offsetof(TVocabroll_index_settings_rec, relation) + offsetof(TRelation_settings32, any_rule) == 3040);
static_assert(offsetof(TVocabroll_index_settings_rec, relation) + offsetof(TRelation_settings32, span) == 3048);
static_assert(offsetof(TVocabroll_index_settings_rec, relation) + offsetof(TRelation_settings32, min_joint_freq) ==
              3052);
static_assert(offsetof(TVocabroll_index_settings_rec, relation) +
                  offsetof(TRelation_settings32, max_base_freq_percent) ==
              3056);
static_assert(offsetof(TVocabroll_index_settings_rec, relation) + offsetof(TRelation_settings32, thresholds) == 3060);
static_assert(offsetof(TVocabroll_index_settings_rec, relation) + offsetof(TRelation_settings32, min_texts) == 3128);
static_assert(offsetof(TVocabroll_index_settings_rec, relation) + offsetof(TRelation_settings32, min_word2_freq) ==
              3132);
static_assert(offsetof(TVocabroll_index_settings_rec, conc_save_value) == 3212);
static_assert(offsetof(TVocabroll_index_settings_rec, tokens_not_counted) == 3240);
static_assert(offsetof(TVocabroll_index_settings_rec, cluster) == 3244);
static_assert(offsetof(TVocabroll_index_settings_rec, cluster) + offsetof(TWordClusterSettingsRec, max_freq_percent) ==
              3252);
static_assert(offsetof(TVocabroll_index_settings_rec, cluster) + offsetof(TWordClusterSettingsRec, max_cluster_size) ==
              3260);
static_assert(offsetof(TVocabroll_index_settings_rec, cluster) + offsetof(TWordClusterSettingsRec, dispersion) == 3269);
static_assert(offsetof(TVocabroll_index_settings_rec, cluster) + offsetof(TWordClusterSettingsRec, use_stoplist) ==
              3272);
static_assert(offsetof(TVocabroll_index_settings_rec, cluster) + offsetof(TWordClusterSettingsRec, min_freq) == 3276);
static_assert(offsetof(TVocabroll_index_settings_rec, clusters_per_text) == 3285);
static_assert(offsetof(TVocabroll_index_settings_rec, unicode) == 3286);
static_assert(offsetof(TVocabroll_index_settings_rec, unicode_set_explicitly) == 3287);
static_assert(offsetof(TVocabroll_index_settings_rec, save_count) == 3288);
static_assert(offsetof(TVocabroll_index_settings_rec, min_freq_at_load) == 3292);
static_assert(offsetof(TVocabroll_index_settings_rec, running_words_at_text_start) == 3296);

static_assert(sizeof(TBraidletSettings) == 96);
static_assert(offsetof(TBraidletSettings, copy_separator) == 8);
static_assert(sizeof(TBraidletMutualChecks) == 256);
static_assert(offsetof(TBraidletMutualChecks, stats) == 4);
static_assert(offsetof(TBraidletMutualChecks, stats) + 10 * sizeof(TRelationCheckEntry) == 84);

static_assert(sizeof(TSelectWithinContextW) == 496);
static_assert(offsetof(TSelectWithinContextW, text2) == 162);
static_assert(offsetof(TSelectWithinContextW, text3) == 324);
static_assert(offsetof(TSelectWithinContextW, value) == 488);
static_assert(offsetof(TSelectWithinContextW, second_is_pattern) == 493);
static_assert(sizeof(TTagPreferences) == 64);
static_assert(sizeof(TMovingWindowSettings) == 64);
static_assert(offsetof(TMovingWindowSettings, min_item_freq) == 12);
static_assert(sizeof(TCollocHorizons) == 4);

static_assert(sizeof(tProgressParams) == 832);
static_assert(offsetof(tProgressParams, this_percent) == 4);
static_assert(offsetof(tProgressParams, overall_percent) == 8);
static_assert(offsetof(tProgressParams, centre_x) == 12);
static_assert(offsetof(tProgressParams, centre_y) == 16);
static_assert(offsetof(tProgressParams, running_words) == 24);
static_assert(offsetof(tProgressParams, short_message) == 28);
static_assert(offsetof(tProgressParams, long_message) == 430);

template <typename T>
inline constexpr bool kIsSettingsRecord = std::is_trivially_copyable_v<T>&& std::is_standard_layout_v<T>;
static_assert(kIsSettingsRecord<Tfixed_lang_details32> && kIsSettingsRecord<TTextsett_rec32> &&
              kIsSettingsRecord<TVocabroll_index_settings_rec> && kIsSettingsRecord<TBraidletSettings> &&
              kIsSettingsRecord<TBraidletMutualChecks> && kIsSettingsRecord<tProgressParams> &&
              kIsSettingsRecord<TMovingWindowSettings>);

// ---- defaults -------------------------------------------------------------------------------
// The values a fresh store answers (what the controller's "all defaults" gives): English text,
// span 5 on both sides, minimum frequencies and texts of 1 (every pair is kept), no frequency
// cut-off, no relation statistic enabled.
TTextsett_rec32 DefaultTextSettings();
TVocabroll_index_settings_rec DefaultVocabrollIndexSettings();
TBraidletSettings DefaultBraidletSettings();
TBraidletMutualChecks DefaultBraidletMutualChecks();
TTagPreferences DefaultTagPreferences();
TMovingWindowSettings DefaultMovingWindowSettings();

}  // namespace vx
