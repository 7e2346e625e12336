/*
 * Checks the rewrite that turns quoted decimals inside JSON replies into numbers. Two tests feed
 * literal bytes to APIClient::normalizedJSON and compare bytes, so they also pin key order and
 * spacing. The last test sends each input through normalizedJSONBody, which works on the text, and
 * through parseJSONBody followed by normalizedJSONValue, then requires the same verdict and the
 * same value.
 */
#include "api/APIClient.h"

#include <gtest/gtest.h>

TEST(NormalizedJSON, DecimalTextsOutsideTextKeysBecomeNumbers)
{
    // A string converts when it is digits, a point and digits, with an optional minus in front:
    // "12.50" becomes 12.5, but "42", "1." and "1e3" stay text. Expected keys are sorted, so "n"
    // moves from first to last.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"price":"12.50"})", R"({"price":12.5})"},
        {R"({"price":"-0.25"})", R"({"price":-0.25})"},
        {R"({"n":"42","a":"1.","b":".5","c":"1e3","d":"+1.5","e":" 1.5","f":"1.5 ","g":"1.2.3"})",
         R"({"a":"1.","b":".5","c":"1e3","d":"+1.5","e":" 1.5","f":"1.5 ","g":"1.2.3","n":"42"})"},
        {R"({"message":"12.50","notes":["1.5","2.5"]})", R"({"message":"12.50","notes":["1.5","2.5"]})"},
        // A text key protects values only: objects under it are still walked.
        {R"({"body":{"amount":"3.5","name":"3.5"}})", R"({"body":{"amount":3.5,"name":"3.5"}})"},
        {R"([{"x":"1.5"},"2.5"])", R"([{"x":1.5},2.5])"},
        {R"({"list":[["7.25"]]})", R"({"list":[[7.25]]})"},
        // Unicode digits are not decimals.
        {"{\"x\":\"\xd9\xa1.\xd9\xa2\"}", "{\"x\":\"\xd9\xa1.\xd9\xa2\"}"},
        {R"({"z":1,"a":{"y":true,"b":null}})", R"({"a":{"b":null,"y":true},"z":1})"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(APIClient::normalizedJSON(QByteArray(in)), QByteArray(out)) << in;
}

TEST(NormalizedJSON, NonContainersComeBackUnchanged)
{
    const char *cases[] = {"", "null", "\"1.5\"", "3", "not json", "{\"a\":", "<html>500</html>"};
    for (const char *in : cases)
        EXPECT_EQ(APIClient::normalizedJSON(QByteArray(in)), QByteArray(in)) << in;
    // Too large for a finite number: stays text.
    const QByteArray huge = "{\"x\":\"1" + QByteArray(400, '0') + ".5\"}";
    // The number has 401 digits before the point, while a double ends near 1.8e308, so there is no
    // finite value to write.
    EXPECT_EQ(APIClient::normalizedJSON(huge), huge);
}

// The reply path rewrites the text before parsing; it must agree with
// rewriting the parsed tree on every input.
TEST(NormalizedJSON, TextPassAgreesWithTreeRewrite)
{
    const char *cases[] = {
        R"({"a":"12.50","b":"007.50","c":"-00.5","d":"-0.0","e":"1.5","name":"1.5"})",
        R"( { "list" : [ "1.5" , [ "2.5" ] , { "x" : "3.5" } ] , "notes" : [ "4.5" , {"y":"5.5"} ] } )",
        R"({"esc":"\u0031.5","na\u006de":"1.5","q":"say \"1.5\"","u":"\u00e9"})",
        R"(["1.5",{"text":"2.5"},true,false,null,-3,1e3,"0.1"])",
        R"({"big":"1)" "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000" R"(.5"})",
        R"({})", R"([])", R"({"a":{}})", R"([[[]]])",
        R"({"a":)", R"({"a" "1.5"})", R"(["a":"1.5"])", R"({"a":"1.5",})", R"({"a":01.5})", R"({"a":"1.5"} x)",
        R"({"é":"1.5","ñame":"2.5"})",
        // Found by the fuzzer: more digits than a double holds.
        R"([{"x":"11959999999999991.5","e":"1.5"}])",
    };
    for (const char *in : cases) {
        const QByteArray bytes(in);
        const auto viaText = normalizedJSONBody(bytes);
        const auto parsed = parseJSONBody(bytes);
        // Malformed rows count too: either both paths refuse an input or neither does. This also
        // makes reading viaText below valid whenever parsed is set.
        ASSERT_EQ(viaText.has_value(), parsed.has_value()) << in;
        if (parsed) {
            EXPECT_EQ(*viaText, normalizedJSONValue(*parsed)) << in;
        }
    }
}
