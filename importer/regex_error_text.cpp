/*
 * Turns a PCRE2 error code into the French reason a message shows. A constant table pairs each
 * code that has its own text with that text, and a compile-time check proves the table ascends by
 * code so that RegexErrorText can find a row by binary search. The UTF-8 codes of an ill-formed
 * pattern form one contiguous range and are answered before the table, with a single sentence
 * carrying the code. Any other code without a row gets a generic sentence that names the code.
 * Each call builds and returns its own string, and no state is kept between calls.
 */
#include "importer/regex_error_text.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

#include <fmt/format.h>

// pcre2.h refuses to compile unless the code-unit width is set before it is included. The value 8
// is the one the regex engine uses, so the error-code names here are the ones its matches and
// compiles return.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace quarvel::importer {

namespace {

// A plain aggregate of an int and a string literal, so the whole table can be constexpr and
// inspected by the static_assert below.
struct KnownError {
  int code;          // PCRE2's error code
  const char* text;  // what the user reads
};

// Sorted by code.
constexpr KnownError kErrorTexts[] = {
    {PCRE2_ERROR_HEAPLIMIT, "limite de mémoire de la recherche dépassée"},
    {PCRE2_ERROR_DEPTHLIMIT, "limite de profondeur de la recherche dépassée"},
    {PCRE2_ERROR_NOMEMORY, "mémoire insuffisante"},
    {PCRE2_ERROR_MATCHLIMIT, "limite du nombre d'étapes de la recherche dépassée"},
    {PCRE2_ERROR_JIT_STACKLIMIT, "limite de la pile de la recherche dépassée"},
    {PCRE2_ERROR_END_BACKSLASH, "\\ à la fin de l'expression"},
    {PCRE2_ERROR_END_BACKSLASH_C, "\\c à la fin de l'expression"},
    {PCRE2_ERROR_UNKNOWN_ESCAPE, "caractère non reconnu après \\"},
    {PCRE2_ERROR_QUANTIFIER_OUT_OF_ORDER, "nombres dans le désordre dans le quantificateur {}"},
    {PCRE2_ERROR_QUANTIFIER_TOO_BIG, "nombre trop grand dans le quantificateur {}"},
    {PCRE2_ERROR_MISSING_SQUARE_BRACKET, "crochet fermant ] manquant pour la classe de caractères"},
    {PCRE2_ERROR_ESCAPE_INVALID_IN_CLASS, "séquence d'échappement invalide dans une classe de caractères"},
    {PCRE2_ERROR_CLASS_RANGE_ORDER, "intervalle dans le désordre dans une classe de caractères"},
    {PCRE2_ERROR_QUANTIFIER_INVALID, "le quantificateur ne suit pas un élément répétable"},
    {PCRE2_ERROR_INVALID_AFTER_PARENS_QUERY, "caractère non reconnu après (? ou (?-"},
    {PCRE2_ERROR_POSIX_CLASS_NOT_IN_CLASS, "une classe nommée POSIX n'est permise qu'à l'intérieur d'une classe"},
    {PCRE2_ERROR_POSIX_NO_SUPPORT_COLLATING, "les éléments de collation POSIX ne sont pas pris en charge"},
    {PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS, "parenthèse fermante manquante"},
    {PCRE2_ERROR_BAD_SUBPATTERN_REFERENCE, "référence à un groupe qui n'existe pas"},
    {PCRE2_ERROR_MISSING_COMMENT_CLOSING, "parenthèse fermante manquante après le commentaire (?#"},
    {PCRE2_ERROR_PARENTHESES_NEST_TOO_DEEP, "parenthèses imbriquées trop profondément"},
    {PCRE2_ERROR_PATTERN_TOO_LARGE, "expression trop grande"},
    {PCRE2_ERROR_HEAP_FAILED, "mémoire insuffisante"},
    {PCRE2_ERROR_UNMATCHED_CLOSING_PARENTHESIS, "parenthèse fermante sans parenthèse ouvrante"},
    {PCRE2_ERROR_MISSING_CONDITION_CLOSING, "parenthèse fermante manquante après la condition"},
    {PCRE2_ERROR_LOOKBEHIND_NOT_FIXED_LENGTH, "l'assertion arrière n'a pas une longueur fixe"},
    {PCRE2_ERROR_ZERO_RELATIVE_REFERENCE, "une référence relative ne peut pas valoir zéro"},
    {PCRE2_ERROR_TOO_MANY_CONDITION_BRANCHES, "le groupe conditionnel a plus de deux branches"},
    {PCRE2_ERROR_CONDITION_ASSERTION_EXPECTED, "assertion attendue après (?( ou (?(?C)"},
    {PCRE2_ERROR_BAD_RELATIVE_REFERENCE, "chiffre attendu après (?+ ou (?-"},
    {PCRE2_ERROR_UNKNOWN_POSIX_CLASS, "nom de classe POSIX inconnu"},
    {PCRE2_ERROR_PARENTHESES_STACK_CHECK, "parenthèses imbriquées trop profondément"},
    {PCRE2_ERROR_CODE_POINT_TOO_BIG, "point de code trop grand dans \\x{} ou \\o{}"},
    {PCRE2_ERROR_LOOKBEHIND_TOO_COMPLICATED, "assertion arrière trop compliquée"},
    {PCRE2_ERROR_LOOKBEHIND_INVALID_BACKSLASH_C, "\\C n'est pas permis dans une assertion arrière"},
    {PCRE2_ERROR_UNSUPPORTED_ESCAPE_SEQUENCE, "\\F, \\L, \\l, \\N{nom}, \\U et \\u ne sont pas pris en charge"},
    {PCRE2_ERROR_CALLOUT_NUMBER_TOO_BIG, "le nombre après (?C dépasse 255"},
    {PCRE2_ERROR_MISSING_CALLOUT_CLOSING, "parenthèse fermante attendue après (?C"},
    {PCRE2_ERROR_ESCAPE_INVALID_IN_VERB, "séquence d'échappement invalide dans le nom d'un (*VERBE)"},
    {PCRE2_ERROR_UNRECOGNIZED_AFTER_QUERY_P, "caractère non reconnu après (?P"},
    {PCRE2_ERROR_MISSING_NAME_TERMINATOR, "nom de groupe mal formé (fin du nom manquante ?)"},
    {PCRE2_ERROR_DUPLICATE_SUBPATTERN_NAME, "deux groupes portent le même nom"},
    {PCRE2_ERROR_INVALID_SUBPATTERN_NAME, "un nom de groupe ne peut pas commencer par un chiffre"},
    {PCRE2_ERROR_MALFORMED_UNICODE_PROPERTY, "séquence \\P ou \\p mal formée"},
    {PCRE2_ERROR_UNKNOWN_UNICODE_PROPERTY, "propriété inconnue après \\P ou \\p"},
    {PCRE2_ERROR_SUBPATTERN_NAME_TOO_LONG, "nom de groupe trop long (32 caractères au plus)"},
    {PCRE2_ERROR_TOO_MANY_NAMED_SUBPATTERNS, "trop de groupes nommés (10 000 au plus)"},
    {PCRE2_ERROR_CLASS_INVALID_RANGE, "intervalle invalide dans une classe de caractères"},
    {PCRE2_ERROR_DEFINE_TOO_MANY_BRANCHES, "le groupe DEFINE a plus d'une branche"},
    {PCRE2_ERROR_BACKSLASH_O_MISSING_BRACE, "accolade ouvrante manquante après \\o"},
    {PCRE2_ERROR_BACKSLASH_G_SYNTAX, "\\g doit être suivi d'un nom ou d'un numéro entre accolades, chevrons ou apostrophes, ou d'un nombre"},
    {PCRE2_ERROR_PARENS_QUERY_R_MISSING_CLOSING, "(?R doit être suivi d'une parenthèse fermante"},
    {PCRE2_ERROR_VERB_UNKNOWN, "(*VERBE) inconnu ou mal formé"},
    {PCRE2_ERROR_SUBPATTERN_NUMBER_TOO_BIG, "numéro de groupe trop grand"},
    {PCRE2_ERROR_SUBPATTERN_NAME_EXPECTED, "nom de groupe attendu"},
    {PCRE2_ERROR_INVALID_OCTAL, "caractère non octal dans \\o{} (accolade fermante manquante ?)"},
    {PCRE2_ERROR_SUBPATTERN_NAMES_MISMATCH, "deux groupes de même numéro ne peuvent pas porter des noms différents"},
    {PCRE2_ERROR_MARK_MISSING_ARGUMENT, "(*MARK) demande un argument"},
    {PCRE2_ERROR_INVALID_HEXADECIMAL, "caractère non hexadécimal dans \\x{} (accolade fermante manquante ?)"},
    {PCRE2_ERROR_BACKSLASH_C_SYNTAX, "\\c doit être suivi d'un caractère ASCII imprimable"},
    {PCRE2_ERROR_BACKSLASH_K_SYNTAX, "\\k doit être suivi d'un nom entre accolades, chevrons ou apostrophes"},
    {PCRE2_ERROR_BACKSLASH_N_IN_CLASS, "\\N n'est pas permis dans une classe de caractères"},
    {PCRE2_ERROR_UNICODE_DISALLOWED_CODE_POINT, "point de code interdit (de 0xd800 à 0xdfff)"},
    {PCRE2_ERROR_VERB_NAME_TOO_LONG, "nom trop long dans (*MARK), (*PRUNE), (*SKIP) ou (*THEN)"},
    {PCRE2_ERROR_BACKSLASH_U_CODE_POINT_TOO_BIG, "point de code trop grand dans une séquence \\u"},
    {PCRE2_ERROR_MISSING_OCTAL_OR_HEX_DIGITS, "chiffres manquants dans \\x{}, \\o{} ou \\N{U+}"},
    {PCRE2_ERROR_VERSION_CONDITION_SYNTAX, "erreur de syntaxe ou nombre trop grand dans la condition (?(VERSION"},
    {PCRE2_ERROR_CALLOUT_NO_STRING_DELIMITER, "délimiteur de fin manquant pour l'argument texte d'un (?C"},
    {PCRE2_ERROR_CALLOUT_BAD_STRING_DELIMITER, "délimiteur de texte non reconnu après (?C"},
    {PCRE2_ERROR_QUERY_BARJX_NEST_TOO_DEEP, "parenthèses (?|, (?J: ou (?x: imbriquées trop profondément"},
    {PCRE2_ERROR_PATTERN_TOO_COMPLICATED, "expression trop compliquée"},
    {PCRE2_ERROR_LOOKBEHIND_TOO_LONG, "assertion arrière trop longue"},
    {PCRE2_ERROR_SUPPORTED_ONLY_IN_UNICODE, "\\N{U+dddd} n'est pris en charge qu'en mode Unicode"},
    {PCRE2_ERROR_INVALID_HYPHEN_IN_OPTIONS, "trait d'union mal placé dans les options"},
    {PCRE2_ERROR_ALPHA_ASSERTION_UNKNOWN, "(*assertion) inconnue"},
    {PCRE2_ERROR_TOO_MANY_CAPTURES, "trop de groupes (65 535 au plus)"},
    {PCRE2_ERROR_CONDITION_ATOMIC_ASSERTION_EXPECTED, "assertion atomique attendue après (?( ou (?(?C)"},
    {PCRE2_ERROR_BACKSLASH_K_IN_LOOKAROUND, "\\K n'est pas permis dans une assertion avant ou arrière"},
};

// std::lower_bound only finds rows in an ascending table. A row inserted out of place would make
// lookups miss silently and fall back to the generic text; this check turns that into a build
// failure instead. Equal neighbouring codes still pass, and a lookup would then take the first of
// them.
static_assert(std::is_sorted(std::begin(kErrorTexts), std::end(kErrorTexts),
                             [](const KnownError& a, const KnownError& b) { return a.code < b.code; }));

}  // namespace

// The result is always a fresh std::string. For table hits it is a copy of the row's literal, for
// the other two cases it is formatted here.
std::string RegexErrorText(int code) {
  // A pattern that is not well-formed UTF-8 is refused with one of these codes, one per kind of fault.
  if (code <= PCRE2_ERROR_UTF8_ERR1 && code >= PCRE2_ERROR_UTF8_ERR21) {
    // These codes are negative and run downward from ERR1 to ERR21, which is why the range test
    // reads <= ERR1 and >= ERR21. They get no row each: the number itself is printed, such as
    // "(code PCRE2 -5)" for a code of -5.
    return fmt::format("l'expression n'est pas du texte UTF-8 valide (code PCRE2 {})", code);
  }
  // Compares a row with the bare int code, so no KnownError needs building for the search. It
  // returns the first row whose code is not below the wanted one. For PCRE2_ERROR_MATCHLIMIT that
  // is its own row; for a code that falls between two rows it is the row just above; for a code
  // above every row it is the end.
  const auto found = std::lower_bound(std::begin(kErrorTexts), std::end(kErrorTexts), code,
                                      [](const KnownError& entry, int wanted) { return entry.code < wanted; });
  // Both tests are needed. The end check covers codes greater than the last row, and the equality
  // check rejects the neighbouring row that lower_bound lands on when the code itself has no row.
  if (found != std::end(kErrorTexts) && found->code == code) return found->text;
  // Codes with no row of their own, negative or positive, end here with their number printed as a
  // plain integer, so the reason can still be found in PCRE2's own list of codes.
  return fmt::format("erreur de PCRE2 (code {})", code);
}

}  // namespace quarvel::importer
