/*
 * Feeds text with bracketed tags to TextFixup and compares the finished text in several languages,
 * then checks escapes, unknown tags and the tag table. Tags act on the text around them: articles
 * such as [an] look at the word that follows, endings such as [s] change the word before, and
 * marks such as [plur] or [f] tell them the number and gender to use. Fix takes tagged text ready
 * made; one test runs a full decode instead, to show that expansion and fixup agree on escaping.
 */
#include "engine/text/text.h"
#include "engine/text/txint.h"
#include "tests/engine/text/txtestutil.h"

#include <gtest/gtest.h>

namespace txfixup_test {

using TextFixupTest = TextTest;

namespace {

// Runs one fixup and returns the text up to its terminator. The calls of a test share one context,
// so spans left in it would carry over into the next run; the count must be back at zero after
// each.
std::u16string Fix(TextContext *context, const std::u16string &input, u32 language, u32 gender = 0) {
    TArray<wchar> out;
    TextFixup(context, &out, input.c_str(), language, gender);
    EXPECT_EQ(context->m_spanArray.Count(), 0u);
    return std::u16string(out.Ptr());
}

} // namespace

TEST_F(TextFixupTest, LanguageExamples) {
    // A number decides between forms: in 2[plur] Wolf["Wolves"] the quoted form replaces the whole
    // word, while after 1[sing] the pl: form is dropped and Wolf stays. Italian endings replace
    // the last letter, so libro[i] becomes libri and amico[hi] amichi; French [al] turns canal
    // into canaux but leaves chevau as it is.
    struct Case {
        u32 language;
        // A gender or plural mark stands between article and noun: [einen] [f]Axt gives eine Axt,
        // and [pn] leaves only the noun, because German has no plural indefinite article. [proper]
        // can drop the article, as in English, or make it definite, as in [ein] [proper][m]Rhein.
        std::u16string input;
        // Both forms are shown where nothing settles the choice, such as a(n) at the end of the
        // text. Korean particles follow the last sound before them: 책 ends in a consonant and
        // takes 을, 학교 in a vowel and takes 를; a digit counts by its spoken name, so 3 takes 이.
        std::u16string output;
    } cases[] = {
        // English
        {0, u"[an] apple", u"an apple"},
        {0, u"[an] 8-ball", u"an 8-ball"},
        {0, u"[an] pear", u"a pear"},
        {0, u"take [an]", u"take a(n)"},
        {0, u"[the] [proper]Paris", u"Paris"},
        {0, u"[the] dog", u"the dog"},
        {0, u"[an] [u]water", u"water"},
        {0, u"1[sep]234[plur] item[s]", u"1,234 items"},
        {0, u"1[sing] item[s]", u"1 item"},
        {0, u"[nosep]2[sep]007[plur]", u"2007"},
        {0, u"2[plur] Wolf[\"Wolves\"]", u"2 Wolves"},
        {0, u"1[sing] Wolf[pl:\"Wolves\"]", u"1 Wolf"},
        // German
        {3, u"1[sep]234[plur] item[s]", u"1.234 items"},
        {3, u"[einen] [n]Schwert", u"ein Schwert"},
        {3, u"[einen] [f]Axt", u"eine Axt"},
        {3, u"[einen] [pn]Schwert[er]", u"Schwerter"},
        {3, u"[der] [m]Hund", u"der Hund"},
        {3, u"[der] [p]Hund[e]", u"die Hunde"},
        {3, u"[des] [f]Frau", u"der Frau"},
        {3, u"[dem] [pm]Hund[en]", u"den Hunden"},
        {3, u"[ein] [proper][m]Rhein", u"der Rhein"},
        {3, u"[ein] [u]Wasser", u"Wasser"},
        {3, u"2[plur] Kiste[n]", u"2 Kisten"},
        // French
        {2, u"[le] arbre", u"l'arbre"},
        {2, u"[un] [proper][m]Louvre", u"le Louvre"},
        {2, u"[un] [proper]Paris", u"le(la) Paris"},
        {2, u"[un] [f]table", u"une table"},
        {2, u"[un] [n]chose", u"un(e) chose"},
        {2, u"[un] [p]livre[s]", u"des livres"},
        {2, u"[le] [pf]table[s]", u"les tables"},
        {2, u"[le] [f]table", u"la table"},
        {2, u"2[plur] jeu[x]", u"2 jeux"},
        {2, u"2[plur] chevau[al]", u"2 chevau"},
        {2, u"2[plur] canal[al]", u"2 canaux"},
        {2, u"1[sep]000[plur]", u"1.000"},
        // Italian
        {4, u"[il] [m]studente", u"lo studente"},
        {4, u"[il] [f]isola", u"l'isola"},
        {4, u"[un] [pm]libri", u"dei libri"},
        {4, u"[un] [f]amica", u"un'amica"},
        {4, u"[un] [m]zaino", u"uno zaino"},
        {4, u"[il] [m]libro", u"il libro"},
        {4, u"[il] [pm]amici", u"gli amici"},
        {4, u"[il] [m]iato", u"lo iato"},
        {4, u"[il] [pf]case", u"le case"},
        {4, u"[un] [m]gnomo", u"uno gnomo"},
        {4, u"[un] [p][m]libri", u"dei libri"},
        {4, u"[il]", u""},
        {4, u"2[plur] libro[i]", u"2 libri"},
        {4, u"2[plur] amico[hi]", u"2 amichi"},
        {4, u"2[plur] casa[e]", u"2 case"},
        {4, u"2[plur] uomo[_]", u"2 uom"},
        {4, u"1[sing] libro[i]", u"1 libro"},
        // Spanish
        {5, u"[el] [f]casa", u"la casa"},
        {5, u"[el] [pf]casas", u"las casas"},
        {5, u"[el] [pm]libros", u"los libros"},
        {5, u"[un] [m]libro", u"un libro"},
        {5, u"[un] [pm]libros", u"unos libros"},
        {5, u"[un] [f]casa", u"una casa"},
        {5, u"[un] [proper][f]Habana", u"la Habana"},
        {5, u"2[plur] casa[s]", u"2 casas"},
        {5, u"2[plur] flor[es]", u"2 flores"},
        // Korean
        {1, u"책[을를]", u"책을"},
        {1, u"학교[을를]", u"학교를"},
        {1, u"[을를] 봤다", u"을(를) 봤다"},
        {1, u"3[이가]", u"3이"},
        {1, u"2[으로로]", u"2로"},
        {1, u"A[은는]", u"A은(는)"},
        {1, u"사과[과와]", u"사과와"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Fix(Context(), c.input, c.language), c.output)
            << "language " << c.language << ": " << Utf8(c.input.c_str());
    }
}

TEST_F(TextFixupTest, GenderAlternativesFollowTheGrammaticalValue) {
    EXPECT_EQ(Fix(Context(), u"Cher[f:\"Chère\"] ami", 2, 0), u"Cher ami");
    EXPECT_EQ(Fix(Context(), u"Cher[f:\"Chère\"] ami", 2, 1), u"Chère ami");
}

TEST_F(TextFixupTest, EscapesMarkersAndMarkup) {
    struct Case {
        // The literal with \x03 is split because a hex escape takes in every hex digit after it,
        // so \x03ab would be one character. Words 3 and 1 are the bounds of a literal part and do
        // not reach the output.
        std::u16string input;
        std::u16string output;
    } cases[] = {
        {u"[lbracket]x[rbracket]", u"[x]"},
        {u"a\\[sep\\]b", u"a[sep]b"},
        {u"a\\\\b", u"a\\b"},
        {u"x[b]y[null]z", u"xyz"},
        {u"<c=#ff0000>red [an] apple</c>", u"<c=#ff0000>red an apple</c>"},
        {u"\x03"
         u"ab\x01\x03"
         u"cd\x01",
         u"abcd"},
    };
    for (const Case &c : cases) EXPECT_EQ(Fix(Context(), c.input, 0), c.output) << Utf8(c.input.c_str());
}

TEST_F(TextFixupTest, UnknownTagsAreShownAndLogged) {
    TestLog log;
    EXPECT_EQ(Fix(Context(), u"x [foo] y", 3), u"x [foo] y");
    u32 hash = StrHashI(u"foo");
    // The whole list is compared, so it is read before the calls below, which use unknown tags
    // too.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Invalid text fixup [foo] hash " + std::to_string(hash) +
                                                         " language 3 position 1",
                                                     "in text string \"x [foo] y\""}));
    // A tag found only for another position is unknown too: [s] at the start of a text.
    EXPECT_EQ(Fix(Context(), u"[s]", 0), u"[s]");
    // Without a closing bracket the name is the rest but its last character.
    EXPECT_EQ(Fix(Context(), u"a [sep", 0), u"a [sep");
}

TEST_F(TextFixupTest, LiteralParametersCannotBecomeTags) {
    SetFiles(0, 1);
    PutFile(0, 0, {TestPlainRecord(u"%str1% and [an] %str2%")});
    TextParam params[] = {TextParamText(7, u"[sep]"), TextParamText(8, u"\\x]"), TextParamEnd()};
    // Expansion puts a backslash before the brackets of a parameter and the fixup takes it off
    // again, so [sep] is shown as typed; the parameter's own backslash survives as well.
    EXPECT_EQ(DecodeNow(TextEncode(0, params)), u"[sep] and a \\x]");
}

TEST_F(TextFixupTest, TagTableNamesHashAsListed) {
    struct Tag {
        const char16_t *name;
        u32 hash;
        // One language in which the tag is found, not the only one: [s] is listed for 5, yet the
        // English and German cases above use it.
        u32 language;
        // Rows with 0 are endings and forms that follow a word, rows with 1 are marks placed
        // before a word or number.
        u32 position;
    } tags[] = {
        {u"m", 193050466, 18, 1},      {u"proper", 207286252, 18, 1},    {u"u", 249582594, 18, 1},
        {u"e", 249582642, 4, 0},       {u"과와", 256045730, 1, 2},       {u"einem", 380853237, 3, 2},
        {u"pn", 469753480, 18, 1},     {u"pf", 631346411, 18, 1},        {u"den", 737787230, 3, 2},
        {u"an", 756582372, 0, 2},      {u"nosep", 797829054, 18, 1},     {u"s", 866511554, 5, 0},
        {u"_", 936022371, 4, 0},       {u"f", 1103992978, 18, 1},        {u"rbracket", 1174086064, 18, 2},
        {u"은는", 1189525309, 1, 2},   {u"en", 1201176624, 3, 0},        {u"un", 1201176704, 5, 2},
        {u"plur", 1221997496, 18, 2},  {u"a", 1526871743, 4, 0},         {u"eines", 1588564053, 3, 2},
        {u"el", 1725821766, 5, 2},     {u"lbracket", 1775630098, 18, 2}, {u"hi", 1846361893, 4, 0},
        {u"i", 1863163165, 4, 0},      {u"으로로", 1933144769, 1, 2},    {u"er", 2001996044, 3, 0},
        {u"sep", 2016226546, 18, 2},   {u"der", 2049259410, 3, 2},       {u"f:\"", 2181008818, 18, 0},
        {u"des", 2181798029, 3, 2},    {u"einen", 2258728354, 3, 2},     {u"null", 2486806338, 18, 2},
        {u"n", 2612514483, 3, 0},      {u"sing", 2672008909, 18, 2},     {u"le", 2679094220, 2, 2},
        {u"p", 2684214105, 18, 1},     {u"es", 2942741603, 5, 0},        {u"ein", 3012626176, 3, 2},
        {u"the", 3227984926, 0, 2},    {u"al", 3487412850, 2, 0},        {u"pm", 3537047912, 18, 1},
        {u"dem", 3689932589, 3, 2},    {u"이가", 3848065850, 1, 2},      {u"il", 3890052522, 4, 2},
        {u"\"", 3900393415, 18, 0},    {u"b", 3900393447, 18, 2},        {u"을를", 4070312078, 1, 2},
        {u"pl:\"", 4079463698, 18, 0}, {u"x", 4167578316, 2, 0},
    };
    for (const Tag &t : tags) {
        EXPECT_EQ(StrHashI(t.name), t.hash) << Utf8(t.name);
        const TextTag *found = TextTagFind(t.hash, t.language, t.position);
        ASSERT_NE(found, nullptr) << Utf8(t.name);
        EXPECT_EQ(TextTagGetHash(found), t.hash);
    }
    // Language 18 in a lookup fits every entry; the first of the hash in table order is found.
    EXPECT_NE(TextTagFind(866511554, 18, 2), nullptr);
    // The row for language 5 finds this hash at position 0, so here it is the language that does
    // not fit.
    EXPECT_EQ(TextTagFind(866511554, 4, 0), nullptr);
    EXPECT_EQ(TextTagFind(12345, 18, 2), nullptr);
}

} // namespace txfixup_test
