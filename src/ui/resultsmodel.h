#pragma once
// The results list's model: it holds only the published row count and builds
// each row's texts and icon from the result store when the view asks.

#include "scan/filerecords.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>

#include <functional>

class TResultsModel : public QAbstractTableModel {
  Q_OBJECT
public:
  static constexpr int ColumnCount = 5;

  explicit TResultsModel(TFileRecords& Store = FileRecords, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The published count: growing inserts the new rows, shrinking resets the model.
  void SetCount(qsizetype Count);
  qsizetype Count() const { return FCount; }
  // Every row's texts and icons are asked for again (after the store was reordered).
  void RefreshAll();

  // The column-0 text of a record and whether rows show their own icons.
  void SetColumn0(std::function<QString(qsizetype Row)> Fn) { FColumn0 = std::move(Fn); }
  void SetShowIcons(std::function<bool()> Fn) { FShowIcons = std::move(Fn); }
  // Where a record's icon comes from (the desktop's icon by default).
  void SetIconSource(std::function<QIcon(const QString& Path)> Fn) { FIconSource = std::move(Fn); }

  // The two stock pictures (ImageList16) and the row-icon list (ImageList16Temp).
  const QList<QIcon>& ImageList16() const { return FStock; }
  const QList<QIcon>& ImageList16Temp() const { return FRowIcons; }
  // Resets the row-icon list to copies of stock entries 0 and 1.
  void ImageListSifirla();

  // The size cell: "-" for -1, else the number grouped by the locale.
  static QString SizeText(qint64 Size);

private:
  QIcon RowIcon(TMyRecord& Record) const;

  TFileRecords& FStore;
  qsizetype FCount = 0;
  QList<QIcon> FStock;
  mutable QList<QIcon> FRowIcons;
  std::function<QString(qsizetype)> FColumn0;
  std::function<bool()> FShowIcons;
  std::function<QIcon(const QString&)> FIconSource;
};
