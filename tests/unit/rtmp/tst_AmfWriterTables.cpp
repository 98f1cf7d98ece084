// The AMF3 writer's string table and its runs of scalars, against bytes worked out beside it:
// texts that differ in one byte never become references to each other, repeated ones always
// do, however large the table grows, and runs of scalars keep every marker and value.

#include "AmfTestSupport.h"

#include "rtmp/amf/Reader.h"
#include "rtmp/amf/Writer.h"

#include <QTest>

#include <bit>
#include <string>
#include <unordered_map>

using namespace rtmp::amf;
using amftest::hex;

namespace {

void u29(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    if (v < 0x80) {
        out.push_back(std::uint8_t(v));
    } else if (v < 0x4000) {
        out.push_back(std::uint8_t(v >> 7 | 0x80));
        out.push_back(std::uint8_t(v & 0x7F));
    } else if (v < 0x200000) {
        out.push_back(std::uint8_t(v >> 14 | 0x80));
        out.push_back(std::uint8_t((v >> 7 & 0x7F) | 0x80));
        out.push_back(std::uint8_t(v & 0x7F));
    } else {
        out.push_back(std::uint8_t(v >> 22 | 0x80));
        out.push_back(std::uint8_t((v >> 15 & 0x7F) | 0x80));
        out.push_back(std::uint8_t((v >> 8 & 0x7F) | 0x80));
        out.push_back(std::uint8_t(v));
    }
}

void number(std::vector<std::uint8_t> &out, double d)
{
    auto bits = std::bit_cast<std::uint64_t>(d);
    out.push_back(0x05);
    for (int i = 7; i >= 0; --i)
        out.push_back(std::uint8_t(bits >> (8 * i)));
}

// Strings as the format wants them: inline the first time, by index after.
class StringModel
{
public:
    void write(std::vector<std::uint8_t> &out, const std::string &text)
    {
        if (text.empty()) {
            out.push_back(0x01);
            return;
        }
        auto known = table.find(text);
        if (known != table.end()) {
            u29(out, known->second << 1);
            return;
        }
        table.emplace(text, std::uint32_t(table.size()));
        u29(out, std::uint32_t(text.size() << 1 | 1));
        out.insert(out.end(), text.begin(), text.end());
    }

private:
    std::unordered_map<std::string, std::uint32_t> table;
};

std::vector<std::uint8_t> encoded(const Value &value)
{
    auto bytes = Writer::encodeAmf3(value);
    if (!bytes.ok())
        return {};
    return *bytes;
}

} // namespace

class tst_AmfWriterTables : public QObject
{
    Q_OBJECT

private slots:
    void nearTextsStayApart_data();
    void nearTextsStayApart();
    void largeObjectRefersToEarlierStrings_data();
    void largeObjectRefersToEarlierStrings();
    void scalarRunsAmongOtherValues();
};

void tst_AmfWriterTables::nearTextsStayApart_data()
{
    QTest::addColumn<int>("length");
    // Around every width the comparison and the hash read at once.
    for (int length : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 40, 63, 64, 65, 100})
        QTest::addRow("%d bytes", length) << length;
}

void tst_AmfWriterTables::nearTextsStayApart()
{
    QFETCH(int, length);
    std::string base;
    for (int i = 0; i < length; ++i)
        base += char('a' + i % 26);
    for (int at = 0; at < length; ++at) {
        std::string other = base;
        other[std::size_t(at)] = '#';
        auto bytes = encoded(Value::array({base, other, base, other, Value(base.substr(0, 1))}));
        StringModel model;
        std::vector<std::uint8_t> expected = hex("09 0b 01");
        for (const std::string *text : {&base, &other, &base, &other}) {
            expected.push_back(0x06);
            model.write(expected, *text);
        }
        expected.push_back(0x06);
        model.write(expected, base.substr(0, 1));
        QCOMPARE(bytes, expected);
    }
}

void tst_AmfWriterTables::largeObjectRefersToEarlierStrings_data()
{
    QTest::addColumn<int>("members");
    QTest::addRow("below a table's first size") << 20;
    QTest::addRow("past several growths") << 5000;
    QTest::addRow("past the 14-bit reference index") << 20000;
}

void tst_AmfWriterTables::largeObjectRefersToEarlierStrings()
{
    QFETCH(int, members);
    // Every other value repeats an earlier name, the rest are new; a second object of other
    // names refers to the first one's values, as the rows of a list do.
    std::vector<Value::Member> first;
    std::vector<Value::Member> second;
    for (int i = 0; i < members; ++i) {
        std::string name = "m" + std::to_string(i * 7919);
        first.emplace_back(name, i % 2 || i == 0 ? "v" + std::to_string(i)
                                                 : first[std::size_t(i / 4)].first);
        second.emplace_back("n" + std::to_string(i), "v" + std::to_string(i | 1));
    }
    Value value = Value::array({Value::object(first), Value::object(second)});

    StringModel model;
    std::vector<std::uint8_t> expected = hex("09 05 01");
    for (const auto *object : {&first, &second}) {
        // Both anonymous dynamic objects share one traits entry.
        expected.push_back(0x0a);
        if (object == &first)
            expected.insert(expected.end(), {0x0b, 0x01});
        else
            expected.push_back(0x01);
        for (const auto &member : *object) {
            model.write(expected, member.first);
            expected.push_back(0x06);
            model.write(expected, member.second.asString());
        }
        expected.push_back(0x01);
    }
    auto bytes = encoded(value);
    QCOMPARE(bytes.size(), expected.size());
    QVERIFY(bytes == expected);
    auto decoded = Reader::decodeAmf3(bytes);
    QVERIFY2(decoded.ok(), amftest::why(decoded));
    QVERIFY(*decoded == value);
}

void tst_AmfWriterTables::scalarRunsAmongOtherValues()
{
    // Long runs of scalars, broken now and then by strings and objects, with integers on both
    // sides of the 29-bit range.
    std::vector<Value> items;
    std::vector<std::uint8_t> body;
    StringModel model;
    for (int i = 0; i < 3000; ++i) {
        switch (i % 613 == 0 ? 5 : i % 11 == 0 ? 6 : i % 5) {
        case 0:
            items.emplace_back(i * 0.5);
            number(body, i * 0.5);
            break;
        case 1: {
            std::int32_t v = (i % 3 ? 1 : -1) * (i % 7 ? i * 40000 : (1 << 28) + i);
            items.push_back(Value::integer(v));
            if (v >= -(1 << 28) && v < (1 << 28)) {
                body.push_back(0x04);
                u29(body, std::uint32_t(v) & 0x1FFFFFFF);
            } else {
                number(body, v);
            }
            break;
        }
        case 2:
            items.emplace_back(i % 3 == 0);
            body.push_back(i % 3 == 0 ? 0x03 : 0x02);
            break;
        case 3:
            items.emplace_back(nullptr);
            body.push_back(0x01);
            break;
        case 4:
            items.emplace_back();
            body.push_back(0x00);
            break;
        case 5:
            items.push_back(Value::object({{"k", i}}));
            body.push_back(0x0a);
            // Traits in full the first time (no sealed names, dynamic, anonymous), then by index.
            if (i == 0)
                body.insert(body.end(), {0x0b, 0x01});
            else
                body.push_back(0x01);
            model.write(body, "k");
            body.push_back(0x04);
            u29(body, std::uint32_t(i));
            body.push_back(0x01);
            break;
        default:
            items.emplace_back("s" + std::to_string(i % 4));
            body.push_back(0x06);
            model.write(body, "s" + std::to_string(i % 4));
            break;
        }
    }
    std::vector<std::uint8_t> expected = hex("09");
    u29(expected, 3000 << 1 | 1);
    expected.push_back(0x01);
    expected.insert(expected.end(), body.begin(), body.end());
    auto bytes = encoded(Value::array(items));
    QCOMPARE(bytes.size(), expected.size());
    QVERIFY(bytes == expected);
}

QTEST_APPLESS_MAIN(tst_AmfWriterTables)
#include "tst_AmfWriterTables.moc"
