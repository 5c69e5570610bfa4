/*
 * Checks the search for an encoder by MIME type and the way back from a class id to the engine's
 * encoder. Table rows feed made-up lists to the three-argument FindEncoderClsid, and both its
 * returned index and its output id are compared; the two-argument form runs on the installed list.
 * Made-up ids come from guidOf, which repeats one byte throughout, so a wrong or overwritten id
 * shows at once.
 */
#include "EncoderClsid.h"

#include <QTest>

using namespace framesmith::ui;
using framesmith::imaging::Guid;

// QTest carries column values in QVariant, so both types must be registered before addColumn and
// QFETCH can use them.
Q_DECLARE_METATYPE(framesmith::imaging::Guid)
Q_DECLARE_METATYPE(std::vector<framesmith::ui::ImageEncoderInfo>)

namespace {

Guid guidOf(std::uint8_t tag) {
    Guid guid;
    guid.bytes.fill(tag);
    return guid;
}

} // namespace

// The window's lookup of encoders by class id, as its designer's code did it, over the engine's table.
class EncoderClsidTest : public QObject {
    Q_OBJECT

  private slots:
    void findsInList_data() {
        QTest::addColumn<std::vector<ImageEncoderInfo>>("encoders");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<int>("expectedIndex");
        QTest::addColumn<int>("expectedTag"); // fill byte of the resulting clsid; 0xee is the untouched start

        const std::vector<ImageEncoderInfo> bmpPng{{guidOf(1), "image/bmp"}, {guidOf(2), "image/png"}};
        const std::vector<ImageEncoderInfo> twoPng{
            {guidOf(1), "image/png"}, {guidOf(2), "image/jpeg"}, {guidOf(3), "image/png"}};
        QTest::newRow("empty list") << std::vector<ImageEncoderInfo>{} << "image/png" << -1 << 0xee;
        QTest::newRow("one match") << bmpPng << "image/png" << 1 << 2;
        // Rows 0 and 2 match; index 2 with tag 3 means the search goes on past the first hit and
        // overwrites the id.
        QTest::newRow("two matches: last wins") << twoPng << "image/png" << 2 << 3;
        QTest::newRow("case differs") << bmpPng << "image/PNG" << -1 << 0xee;
        QTest::newRow("prefix only") << bmpPng << "image/pn" << -1 << 0xee;
        QTest::newRow("empty type") << bmpPng << "" << -1 << 0xee;
    }

    void findsInList() {
        QFETCH(std::vector<ImageEncoderInfo>, encoders);
        QFETCH(QString, mimeType);
        QFETCH(int, expectedIndex);
        QFETCH(int, expectedTag);
        Guid clsid = guidOf(0xee);
        QCOMPARE(FindEncoderClsid(encoders, mimeType.toStdString(), clsid), expectedIndex);
        QCOMPARE(clsid, guidOf(std::uint8_t(expectedTag)));
    }

    void installedListOffersPng() {
        Guid clsid;
        const int index = FindEncoderClsid("image/png", clsid);
        QVERIFY(index >= 0);
        QCOMPARE(clsid, pngEncoderClsid);
        QCOMPARE(installedImageEncoders().at(std::size_t(index)).mimeType, std::string("image/png"));
        // A failed search must leave the caller's id alone, so this one starts from bytes that
        // would show a write.
        Guid untouched = guidOf(0xee);
        QCOMPARE(FindEncoderClsid("image/gif", untouched), -1);
        QCOMPARE(untouched, guidOf(0xee));
    }

    // The class id found names the engine's own row; one found by no lookup names none.
    void clsidNamesTheEngineRow_data() {
        QTest::addColumn<Guid>("clsid");
        QTest::addColumn<bool>("named");
        QTest::newRow("the PNG encoder's") << pngEncoderClsid << true;
        QTest::newRow("all zero: none found") << Guid{} << false;
        QTest::newRow("unknown") << guidOf(0x5a) << false;
    }

    void clsidNamesTheEngineRow() {
        QFETCH(Guid, clsid);
        QFETCH(bool, named);
        // Addresses are compared: a known id must lead to the engine's own object, not to an equal
        // copy.
        QCOMPARE(encoderForClsid(clsid), named ? &framesmith::imaging::pngEncoder() : nullptr);
    }
};

QTEST_GUILESS_MAIN(EncoderClsidTest)
#include "tst_encoderclsid.moc"
