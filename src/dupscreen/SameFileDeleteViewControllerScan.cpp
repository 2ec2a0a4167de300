// SPDX-License-Identifier: GPL-3.0-or-later
// The progress page: a scan on its worker thread, the 0.1 s poll of its
// progress and current file, "Stop", and the step to the results page once
// the search has ended.
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dupscreen/Animation.h"
#include "dupscreen/DuplicateOutlineModel.h"
#include "dupscreen/DuplicationLeftCell.h"
#include "dupscreen/SameFileDeleteViewController.h"
#include "dupscreen/SameFileDeleteViewControllerDelegate.h"
#include "dupscreen/WorkerThreadRunner.h"
#include "dupscreen/WorkspaceIconProvider.h"
#include "platform/ImageUtilities.h"
#include "platform/PathText.h"
#include "platform/UserDefaults.h"
#include "platform/WorkspaceIcons.h"
#include "settings/DefaultsKeys.h"
#include "settings/DuplicateExclusions.h"
#include "settings/PreferenceViewController.h"
#include "ui_SameFileDeleteViewController.h"
#include "widgets/ImageView.h"
#include "widgets/Localized.h"
#include "widgets/NewOutlineView.h"
#include "widgets/TCImageButton.h"
#include "widgets/TextImageButton.h"

namespace twinsift::dupscreen {

using dup::SimpleTreeNode;
using widgets::localized;
using widgets::localizedFormat;
using Node = std::shared_ptr<SimpleTreeNode>;

// ---------------------------------------------------------------------------
// The scan

void SameFileDeleteViewController::placeLoadPathView(QWidget* slot) {
  // There is one such view, shared by the progress page and the results page, and it moves between
  // their containers.
  QWidget* v = m_ui->loadPathView;
  if (v->parentWidget() == slot) return;
  // It leaves its old layout before it gets a new parent, so that the layout does not go on
  // managing a widget that has moved.
  if (v->parentWidget() && v->parentWidget()->layout()) v->parentWidget()->layout()->removeWidget(v);
  // Qt hides a widget when its parent changes, which is why searchBtnClicked calls show() after
  // this method.
  v->setParent(slot);
  if (slot->layout()) slot->layout()->addWidget(v);
}

void SameFileDeleteViewController::searchBtnClicked() {
  if (isRemoving()) return;
  m_ui->rightImageView->hide();
  m_bSearchFinished = false;
  placeLoadPathView(m_ui->loadPathSlot);
  m_ui->loadPathView->show();
  m_ui->outline->hide();
  // The bar starts at 5 and stays there until the search reports at least 6, as applyPrograss
  // drops smaller values.
  m_ui->animation->baseNumberSetPrograss(5);
  m_ui->pathChoseBtn->setButtonEnabled(false);
  m_ui->btnBgView->hide();
  m_ui->searchBtn->hide();
  m_ui->stopScanBtn->setButtonEnabled(true);
  m_ui->stopScanBtn->setEnabled(true);
  m_ui->stopScanBtn->show();
  m_ui->animation->show();
  m_ui->stopBtn->setButtonEnabled(false);
  m_ui->animation->startUpdatePrograss();
  m_removalSummary->clear();  // it spoke of the last result

  m_button->setChecked(false);
  m_button->setImage(QStringLiteral("option_no"));
  resetOulineView();
  // The list holds copies from the old result, which must not remain selected for removal once
  // that result is gone.
  m_allSelectNumArr.clear();
  // Every new result opens on "All", whichever category was shown last.
  m_remberWitchSelect = 0;
  for (DuplicationLeftCell* cell : m_allViewArr) cell->setHiglightImage(cell == m_allViewArr.front());
  // Without this, applyPrograss would drop the new scan's values until they passed the point the
  // last scan had reached.
  m_prograssNum = 0;
  // An unset value differs from every string, so the first poll fills in name and icon even if the
  // current file is still "".
  m_shownSearchFile.reset();
  setCircularValue(0);

  // A previous scan's worker (stopped) may still be running: it keeps its
  // own search object and its completion will be ignored.
  if (m_twDuplicateSearch) {
    if (m_duplicateOpt) m_duplicateOpt->stopSearch();
    m_retiredSearches.push_back(std::move(m_twDuplicateSearch));
  }
  // The delayed calls in stopScanBtnClicked and searchFinished remember this number and do nothing
  // once it has moved on.
  ++m_scanGeneration;
  // Each scan gets its own search object. The worker holds a shared pointer to it, so it lives on
  // for a stopped worker after m_duplicateOpt points to the next one.
  auto opt = std::make_shared<dup::DuplicateFilesOpt>();
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  dup::_SEARCH_OPTION option;
  option.bSearchHiddenFile = defaults.boolForKey(settings::keys::kHidenDuplication) ? 1 : 0;
  option.bSearchSystemDirectory = defaults.boolForKey(settings::keys::kSystemDuplication) ? 1 : 0;
  m_searchesHidden = option.bSearchHiddenFile != 0;
  opt->setSearchOption(&option);
  opt->setExclusions(dup::ExclusionList(settings::duplicateExclusions()));
  opt->setIconProvider(m_iconProvider);
  if (m_walkedHook) opt->setWalkedHook([hook = m_walkedHook, path = m_searchPath] { hook(path); });
  m_duplicateOpt = opt;
  // The path, the folders, the limit and the hook are copied here, on the calling thread, so the
  // worker reads no member of this controller while the page changes them.
  const std::string path = m_searchPath;
  const dup::SearchFolders folders(scanFolders());
  const uint64_t sizeLimit = settings::PreferenceViewController::getDuplicateSizeLimit();
  auto hook = m_workerHook;
  m_twDuplicateSearch = std::make_unique<WorkerThreadRunner>(
      this,
      [opt, path, folders, hook, sizeLimit] {
        if (hook) hook(path);
        opt->beginSearchInFolders(folders, sizeLimit);
      },
      [this](WorkerThreadRunner* runner) { searchFinished(runner); });
  m_newTimer.start();
}

void SameFileDeleteViewController::getPrograss() {
  applyPrograss(m_duplicateOpt ? static_cast<double>(m_duplicateOpt->getProgress()) : 0.0);
}

void SameFileDeleteViewController::applyPrograss(double p) {
  // The bar never runs backwards: with 40 shown, 38 is dropped and 41 is taken. The 0 that
  // getPrograss passes when there is no search is dropped too.
  if (p < 6 || p < m_prograssNum) return;
  m_ui->animation->baseNumberSetPrograss(p);
  m_prograssNum = static_cast<float>(p);
  setCircularValue(p);
}

void SameFileDeleteViewController::getPathForSreachDuplicate() {
  getPrograss();
  const std::string current = m_duplicateOpt ? m_duplicateOpt->getCurrentSearchFile() : std::string();
  // One large file can stay current for many ticks: name and icon only change with it.
  if (m_shownSearchFile == current) return;
  m_shownSearchFile = current;
  const QString shown = platform::decodePath(current);
  // Cutting in the middle keeps the start of the path and the file name visible; the tooltip has
  // the whole path.
  m_ui->nameTextStr->setText(
      m_ui->nameTextStr->fontMetrics().elidedText(shown, Qt::ElideMiddle, m_ui->nameTextStr->maximumWidth()));
  m_ui->nameTextStr->setToolTip(shown);
  if (current.empty()) {
    m_ui->imageView->clear();
  } else {
    const QIcon icon = platform::WorkspaceIcons::iconForPath(shown);
    const QImage big = platform::ImageUtilities::get120X120BigImage(icon.pixmap(QSize(120, 120)).toImage(), false, 1.0f);
    m_ui->imageView->setIcon(QIcon(QPixmap::fromImage(big)));
  }
  m_ui->loadPathView->update();
}

void SameFileDeleteViewController::stopScanBtnClicked() {
  m_isStopScan = true;
  m_ui->searchBtn->setEnabled(false);
  m_ui->stopScanBtn->setButtonEnabled(false);
  m_ui->animation->hide();
  m_newTimer.stop();
  // This only asks the search to stop. The runner stays in m_twDuplicateSearch, so its end still
  // reaches searchFinished as the current scan.
  if (m_duplicateOpt) m_duplicateOpt->stopSearch();
  const unsigned generation = m_scanGeneration;
  QTimer::singleShot(1500, this, [this, generation] {
    // If scan 4 is stopped and scan 5 starts within the 1.5 seconds, the numbers differ and the
    // new scan's page is left alone.
    if (generation == m_scanGeneration) backViewForAnimation();
  });
}

void SameFileDeleteViewController::retire(WorkerThreadRunner* runner) {
  // Deleting the runner joins its (finished) thread; do it outside its own
  // completion call.
  auto it = std::find_if(m_retiredSearches.begin(), m_retiredSearches.end(),
                         [runner](const std::unique_ptr<WorkerThreadRunner>& r) { return r.get() == runner; });
  if (it == m_retiredSearches.end()) return;
  // Erasing the entry directly would destroy the runner here, inside its own call. The zero timer
  // empties this second list on a later pass of the event loop.
  m_endedSearches.push_back(std::move(*it));
  m_retiredSearches.erase(it);
  QTimer::singleShot(0, this, [this] { m_endedSearches.clear(); });
}

void SameFileDeleteViewController::searchFinished(WorkerThreadRunner* runner) {
  // The comparison is by pointer: only the runner still held as the current one may deliver a
  // result.
  if (runner != m_twDuplicateSearch.get()) {
    retire(runner);  // an old, stopped scan: its results are not wanted
    return;
  }
  m_ui->stopScanBtn->setButtonEnabled(false);
  // retire looks only in this list, so the current runner has to pass through it. The move hands
  // over ownership and leaves `runner` pointing to the same object, and m_twDuplicateSearch is
  // then empty for the next scan.
  m_retiredSearches.push_back(std::move(m_twDuplicateSearch));
  retire(runner);

  // A folder that could not be read or that went away while it was
  // searched shows why instead of what was found in it.
  const int error = m_duplicateOpt ? m_duplicateOpt->searchError() : 0;
  Node root;
  // The tree is taken over only on success; otherwise m_allTreeNode and m_treeData stay empty, as
  // resetOulineView left them.
  if (error == 0 && m_duplicateOpt && m_duplicateOpt->getDuplicateFiles(root)) {
    m_allTreeNode = root;
    constructSubtrees();
  }
  showEmptyState(error, m_duplicateOpt ? m_duplicateOpt->candidateCount() : 0);
  if (m_treeData && m_treeData->numberOfChildren() > 0) m_ui->outline->expand(m_model->index(0, 0));
  m_ui->animation->stop();
  showSelectCountWithFileCount(leafCountOfShownTree(), nameOfSelectedRow());

  // The progress page stays for one more second before the results appear, unless another scan has
  // started by then.
  const unsigned generation = m_scanGeneration;
  QTimer::singleShot(1000, this, [this, generation] {
    if (generation == m_scanGeneration) delayBtnChangeStateTime();
  });
}

void SameFileDeleteViewController::showEmptyState(int error, uint64_t candidates) {
  const std::string errorPath = m_duplicateOpt ? m_duplicateOpt->errorPath() : std::string();
  // When the search names no path of its own, the searched folder is shown.
  const QString folder = platform::decodePath(errorPath.empty() ? m_searchPath : errorPath);
  // The order of the cases matters: an error outranks the counts, and no candidates, meaning
  // nothing could be compared, is told apart from files that were compared without a match.
  if (error == ENOENT) {
    m_ui->outline->setEmptyText(localized("The folder no longer exists"), folder);
  } else if (error != 0) {
    m_ui->outline->setEmptyText(
        localizedFormat("The folder cannot be read: %@", {QString::fromLocal8Bit(std::strerror(error))}), folder);
  } else if (candidates == 0) {
    // The hint follows the hidden-files setting recorded when the scan began, not one changed
    // since.
    m_ui->outline->setEmptyText(localized("There are no files to compare in this folder."),
                                m_searchesHidden ? localized("Empty files are not compared.")
                                       : localized("Empty files and hidden files are not compared."));
  } else {
    m_ui->outline->setEmptyText(localized("No duplicate files were found."));
  }
}

void SameFileDeleteViewController::delayBtnChangeStateTime() {
  m_bSearchFinished = true;
  // The reverse of the start of searchBtnClicked: the view is hidden and handed to the results
  // page's area.
  m_ui->loadPathView->hide();
  placeLoadPathView(m_ui->outlineArea);
  m_ui->outline->show();
  m_ui->animation->hide();
  m_ui->btnBgView->show();
  m_ui->searchBtn->hide();
  m_ui->searchBtn->setEnabled(false);
  m_ui->stopScanBtn->hide();
  m_ui->pathChoseBtn->setButtonEnabled(true);
  // constructSubtrees worked the sizes out earlier; the category rows show "0.0KB" until this
  // call.
  showSameFileSize();
  m_newTimer.stop();
  m_ui->nameTextStr->setText(QStringLiteral(" "));
  m_ui->imageView->clear();
  m_ui->loadPathView->update();
  m_ui->rightImageView->show();
  // Posted after the first completed scan only; later scans find the flag set.
  if (!m_duplicateScaned) {
    platform::NotificationCenter::defaultCenter().post("changeViewActionForDuplicate");
    m_duplicateScaned = true;
  }
  // A scan that was stopped does not switch to the detail view.
  if (!m_isStopScan && m_delegate) m_delegate->changeToDetailView();
}

}  // namespace twinsift::dupscreen
