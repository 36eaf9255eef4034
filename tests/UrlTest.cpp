// SPDX-License-Identifier: MIT
#include "core/Url.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>

namespace {

using qx::Url;

static_assert(std::has_virtual_destructor_v<Url>);
static_assert(std::is_convertible_v<const char*, Url>);
static_assert(std::is_convertible_v<const std::string&, Url>);
static_assert(std::is_convertible_v<const Url&, const char*>);

std::string text(const Url& url) { return static_cast<const char*>(url); }

TEST(Url, IsEmptyByDefault) {
    const Url url;
    EXPECT_TRUE(url.empty());
    EXPECT_STREQ("", url);
}

TEST(Url, KeepsItsTextAsItStands) {
    EXPECT_STREQ("HTTP://Host/a/../b?%7e#x y", Url("HTTP://Host/a/../b?%7e#x y"));
    EXPECT_STREQ("a b", Url(std::string("a b")));
    EXPECT_FALSE(Url("a b").empty());
    EXPECT_TRUE(Url("").empty());
    const char* none = nullptr;
    EXPECT_TRUE(Url(none).empty());
}

TEST(Url, CopiesAreIndependent) {
    Url url("http://a/");
    const Url copy(url);
    url = Url("http://b/");
    EXPECT_STREQ("http://a/", copy);
    EXPECT_STREQ("http://b/", url);
}

TEST(Url, WritesItsText) {
    std::ostringstream out;
    out << Url("http://a/b") << Url();
    EXPECT_EQ("http://a/b", out.str());
}

TEST(Url, IsEqualWithTheSameText) {
    const Url url("http://a/");
    EXPECT_TRUE(url == Url(std::string("http://a/")));
    EXPECT_TRUE(url != Url("http://a"));
    EXPECT_FALSE(url == Url("HTTP://a/"));
    EXPECT_TRUE(url == "http://a/");
    EXPECT_TRUE("http://a/" == url);
    EXPECT_TRUE(url != "http://b/");
    EXPECT_TRUE("http://b/" != url);
    EXPECT_TRUE(url == std::string("http://a/"));
    EXPECT_TRUE(std::string("http://b/") != url);
}

TEST(Url, IsAbsoluteWithASchemeInAValidText) {
    for (const char* valid : {
             "http://host",
             "http://host/",
             "http://user:pass@host:80/a/b;c=1,2?x=/?:@&y#f/?",
             "http://host:/",
             "http://127.0.0.1/",
             "http://[::1]/",
             "http://[::ffff:1.2.3.4]:8080/",
             "http://[v1.fe:d]/",
             "http:///path",
             "http://%41/",
             "file:///etc",
             "mailto:a@b",
             "urn:x:y:z",
             "a:",
             "a+b-c.1:x",
             "A:b",
             "http://h?q",
             "http://h#f",
             "a:b:c/d",
             "a:%00",
         }) {
        SCOPED_TRACE(valid);
        EXPECT_TRUE(Url(valid).absolute());
        EXPECT_FALSE(Url(valid).relative());
    }
}

TEST(Url, IsRelativeWithoutASchemeInAValidText) {
    for (const char* valid : {
             "",
             "#",
             "#0",
             "#a/b?c",
             "?",
             "?args",
             "a",
             "a/b:c",
             "./a:b",
             "/a",
             "//host/a",
             "//user@host:1",
             "..",
             "a//b",
             "a%20b",
             "@",
             "a;b=c!$&'()*+,",
             "-._~",
             "/:",
             "?a:b",
             "#a:b",
             "//[::1]",
         }) {
        SCOPED_TRACE(valid);
        EXPECT_TRUE(Url(valid).relative());
        EXPECT_FALSE(Url(valid).absolute());
    }
}

TEST(Url, IsNeitherInATextThatTheGrammarForbids) {
    for (const char* invalid : {
             " ",
             "a b",
             "http://host/a b",
             "http://ho st/",
             "a\tb",
             "a\n",
             "<a>",
             "\"a\"",
             "a\\b",
             "a^b",
             "a`b",
             "{a}",
             "a|b",
             "\x7f",
             "\xc3\xa4",
             "http://h/\xc3\xa4",
             "%",
             "%4",
             "%4g",
             "a%",
             "#a#b",
             "a#b#c",
             "?[",
             "[",
             "a]",
             ":",
             ":a",
             "1a:b",
             "a_b:c",
             "//host:port",
             "http://h:8x/",
             "http://a@b@c/",
             "http://a:b:c/",
             "http://[::1/",
             "http://[::1]x/",
             "http://[::1]:x/",
             "http://[1.2.3.4]/",
             "http://[fe80::1%25lo]/",
             "http://[]/",
             "http://[v.a]/",
             "http://[vg.a]/",
             "http://[v1.]/",
             "http://[v1.a/b]/",
             "http://h[/",
             "http://h/[]",
         }) {
        SCOPED_TRACE(invalid);
        EXPECT_FALSE(Url(invalid).absolute());
        EXPECT_FALSE(Url(invalid).relative());
    }
    const Url nul(std::string("a\0b", 3));
    EXPECT_FALSE(nul.absolute());
    EXPECT_FALSE(nul.relative());
}

struct Resolution {
    const char* reference;
    const char* result;
};

// The tables of RFC 3986, section 5.4.
TEST(Url, ResolvesTheNormalExamplesOfTheStandard) {
    const Resolution rows[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
    };
    for (const Resolution& row : rows) {
        EXPECT_EQ(row.result, text(Url(row.reference) % "http://a/b/c/d;p?q")) << row.reference;
    }
}

TEST(Url, ResolvesTheAbnormalExamplesOfTheStandard) {
    const Resolution rows[] = {
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const Resolution& row : rows) {
        EXPECT_EQ(row.result, text(Url(row.reference) % "http://a/b/c/d;p?q")) << row.reference;
    }
}

TEST(Url, ResolvesAgainstEveryKindOfBase) {
    struct Row {
        const char* reference;
        const char* base;
        const char* result;
        const char* why;
    };
    const Row rows[] = {
        {"g", "http://a", "http://a/g", "an authority without a path gets its slash"},
        {"?y", "http://a", "http://a?y", "a query alone does not"},
        {"http://x/y", "http://a/b", "http://x/y", "an absolute URL stays"},
        {"g", "http://a/b?q/r#s", "http://a/g", "query and fragment of the base go"},
        {"", "http://a/b?q#s", "http://a/b?q", "the base without its fragment"},
        {"#", "http://a/b#s", "http://a/b#", "an empty fragment is one"},
        {"?", "http://a/b?q", "http://a/b?", "an empty query is one"},
        {"#s", "http://a/./b/../c?q", "http://a/./b/../c?q#s", "path and query as they stand"},
        {"?y", "http://a/./b", "http://a/./b?y", "the path as it stands"},
        {"", "", "", "nothing against nothing"},
        {"a/../b", "", "a/../b", "an empty base leaves the reference as it stands"},
        {"#s", "", "#s", "a fragment too"},
        {"g", "a/b", "a/g", "a base without a scheme"},
        {"/g", "a/b", "/g", "a base without a scheme"},
        {"g", "#s", "g", "a base that is only a fragment"},
        {"g", "urn:x:y", "urn:g", "a path without slashes"},
        {"a b", "http://h/x y/z", "http://h/x y/a b", "blanks stay as they are"},
        {"\xc3\xa4", "not valid", "\xc3\xa4", "any text against any text"},
        {"1:2", "http://h/", "http://h/1:2", "no scheme: it begins with a digit"},
        {"x:../../a/b", "http://h/", "x:a/b", "nothing lies above a path without a slash"},
        {"x:./a", "http://h/", "x:a", "a dot segment at the beginning"},
        {"x:.", "http://h/", "x:", "a path that is a dot segment"},
        {"x:..", "http://h/", "x:", "a path that is a dot segment"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(row.result, text(Url(row.reference) % row.base));
        EXPECT_EQ(row.result, text(Url(row.reference) % std::string(row.base)));
        EXPECT_EQ(row.result, text(Url(row.reference) % Url(row.base)));
    }
    const char* none = nullptr;
    EXPECT_STREQ("a", Url("a") % none);
}

TEST(Url, JoinsAPathWithExactlyOneSlashAtTheSeam) {
    struct Row {
        const char* url;
        const char* path;
        const char* result;
    };
    const Row rows[] = {
        {"http://h", "rpc/method.json", "http://h/rpc/method.json"},
        {"http://h/", "rpc/method.json", "http://h/rpc/method.json"},
        {"http://h", "/rpc", "http://h/rpc"},
        {"http://h/", "/rpc", "http://h/rpc"},
        {"http://h/a//", "//b", "http://h/a/b"},
        {"http://h/a", "b/", "http://h/a/b/"},
        {"http://h/a", "/", "http://h/a/"},
        {"http://h/a/", "/", "http://h/a/"},
        {"a", "b", "a/b"},
        {"/", "b", "/b"},
        {"", "b", "/b"},
        // The slashes before an authority aren't at the seam of a path.
        {"file://", "etc", "file:///etc"},
        {"file:///", "/etc", "file:///etc"},
        {"urn:x", "y", "urn:x/y"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.url) + " / " + row.path);
        EXPECT_EQ(row.result, text(Url(row.url) / row.path));
        EXPECT_EQ(row.result, text(Url(row.url) / std::string(row.path)));
    }
}

TEST(Url, JoinsByTextAlone) {
    struct Row {
        const char* url;
        const char* path;
        const char* result;
        const char* why;
    };
    const Row rows[] = {
        {"http://h/a", "../b/./c", "http://h/a/../b/./c", "no dot segment is folded"},
        {"http://h/a", "b c\xc3\xa4%", "http://h/a/b c\xc3\xa4%", "nothing is escaped"},
        {"http://h/a", "http://x/y", "http://h/a/http://x/y", "a scheme is text"},
        {"http://h/a?q", "b", "http://h/a?q/b", "a query is text"},
        {"http://h/a?q/", "/b", "http://h/a?q/b", "a query is text"},
        {"http://h/a#f", "b", "http://h/a#f/b", "a fragment is text"},
        {"not a url", "b", "not a url/b", "any text"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(row.result, text(Url(row.url) / row.path));
    }
}

TEST(Url, JoiningAnEmptyPathChangesNothing) {
    const char* none = nullptr;
    for (const char* url : {"", "http://h", "http://h/", "http://h/a?q#f", "a b"}) {
        EXPECT_EQ(url, text(Url(url) / ""));
        EXPECT_EQ(url, text(Url(url) / std::string()));
        EXPECT_EQ(url, text(Url(url) / none));
    }
}

TEST(Url, JoiningAQueryPutsItBehind) {
    EXPECT_EQ("http://h/m/a?args", text(Url("http://h/m/") / "a" / "?args"));
    EXPECT_EQ("http://h/m/a?b?args", text(Url("http://h/m/") / "a?b" / "?args"));
    EXPECT_EQ("http://h/m/?args", text(Url("http://h/m/") / "?args"));
    EXPECT_EQ("http://h/a#f?q", text(Url("http://h/a#f") / "?q"));
    EXPECT_EQ("?q", text(Url() / "?q"));
}

TEST(Url, JoiningAFragmentReplacesTheOldOne) {
    EXPECT_EQ("http://h/a?args#0", text(Url("http://h/a?args") / "#0"));
    EXPECT_EQ("http://h/a?args#1", text(Url("http://h/a?args#0") / "#1"));
    EXPECT_EQ("http://h/a/#entry", text(Url("http://h/a/") / "#entry"));
    EXPECT_EQ("http://h/a#", text(Url("http://h/a#x#y") / "#"));
    EXPECT_EQ("#0", text(Url() / "#0"));
}

TEST(Url, JoiningLeavesTheUrlAsItWas) {
    const Url url("http://h/");
    static_cast<void>(url / "a");
    static_cast<void>(url % "http://x/");
    EXPECT_STREQ("http://h/", url);
}

TEST(Url, AFragmentJoinedAndAFragmentMadeAbsoluteGiveTheSameText) {
    struct Row {
        const char* url;
        const char* result;
    };
    const Row rows[] = {
        {"http://h", "http://h#12"},
        {"http://h/", "http://h/#12"},
        {"http://h/rpc/methods/open?args", "http://h/rpc/methods/open?args#12"},
        {"http://h/a/../b/./?x?y#old", "http://h/a/../b/./?x?y#12"},
        {"http://h/a b", "http://h/a b#12"},
        {"http://h//a//", "http://h//a//#12"},
        {"a", "a#12"},
        {"?", "?#12"},
        {"//", "//#12"},
        {"http:", "http:#12"},
        {"#", "#12"},
        {"", "#12"},
        {"x:y\xff:z#a#b", "x:y\xff:z#12"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(row.result, text(Url("#12") % row.url));
        EXPECT_EQ(row.result, text(Url(row.url) / "#12"));
    }
}

} // namespace
