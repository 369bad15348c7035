// Memo block numbers of any size are refused as lying outside the memo file,
// before the block's offset is worked out (a product that would overflow).
#include "data/DatabaseError.h"
#include "data/foreign/DbfMemo.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

TEST(DbfMemoTest, BlockNumbersOutsideTheFileAreRefusedWhateverTheirSize) {
    QTemporaryDir dir;
    const QString path = dir.filePath("T.DBT");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray bytes(1024, '\0');
    bytes.replace(512, 4, "memo");
    bytes[516] = '\x1A';
    file.write(bytes);
    file.close();
    for (DbfMemo::Layout layout : {DbfMemo::DbaseIII, DbfMemo::DbaseIV, DbfMemo::FoxPro}) {
        const DbfMemo memo(path, layout);
        for (qint64 block : {qint64(2), qint64(1024), qint64(999999999999999999),
                             std::numeric_limits<qint64>::max(), qint64(-1)}) {
            SCOPED_TRACE(block);
            EXPECT_THROW(memo.read(block), DatabaseError);
        }
    }
    EXPECT_EQ(DbfMemo(path, DbfMemo::DbaseIII).read(1), "memo");
}
