/*
 * Checks the lookup of an image encoder's class id by MIME type, first in lists made up here, then
 * in the installed list. Both tests read two results of one call: the returned index, -1 for no
 * match, and the clsid written through the reference, which a miss must leave as it was.
 */
#include "ImageEncoders.h"

#include <QTest>

using namespace framesmith::imaging;

// Lets the lists travel through QVariant, as addColumn and QFETCH need; the macro has to stand at
// global scope.
Q_DECLARE_METATYPE(std::vector<framesmith::imaging::ImageEncoderInfo>)

namespace {

// Repeats tag in every byte, so a clsid copied only in part compares unequal.
Guid guidOf(std::uint8_t tag) {
    Guid guid;
    guid.bytes.fill(tag);
    return guid;
}

} // namespace

class ImageEncodersTest : public QObject {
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
        // Entries 0 and 2 both match: the index must be 2 and the clsid that of tag 3, not tag 1.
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
        // No list entry uses 0xee, so a write on a miss would show.
        Guid clsid = guidOf(0xee);
        QCOMPARE(FindEncoderClsid(encoders, mimeType.toStdString(), clsid), expectedIndex);
        QCOMPARE(clsid, guidOf(std::uint8_t(expectedTag)));
    }

    void installedListOffersPng() {
        Guid clsid;
        const int index = FindEncoderClsid("image/png", clsid);
        QVERIFY(index >= 0);
        QCOMPARE(clsid, pngEncoderClsid);
        // The index must also be valid for installedImageEncoders(), in the same order.
        QCOMPARE(installedImageEncoders().at(std::size_t(index)).mimeType, std::string("image/png"));
        Guid untouched = guidOf(0xee);
        QCOMPARE(FindEncoderClsid("image/gif", untouched), -1);
        QCOMPARE(untouched, guidOf(0xee));
    }
};

QTEST_GUILESS_MAIN(ImageEncodersTest)
#include "tst_ImageEncoders.moc"
