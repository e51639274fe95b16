-- A log database of the layout before the comment table and the event numbers.
CREATE TABLE Kestrune (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, Path_ TEXT);
CREATE TABLE File (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, KestruneID INTEGER,
  Name_ TEXT, Recsize_ INTEGER, Info_ TEXT);
CREATE TABLE History (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, FileID INTEGER,
  Key_ TEXT, KeyAlias_ TEXT, KeyMime_ TEXT, Recno_ INTEGER, LocalRev_ INTEGER,
  ServerRev_ INTEGER, Status_ TEXT, Action_ TEXT, ChangeInfo_ TEXT, Cad_ TEXT,
  Stmver_ INTEGER, ServerLocalRev_ INTEGER, User_ TEXT, Date_ TEXT, Time_ TEXT, Used_ TEXT,
  ServerComment_ TEXT, ServerChangeInfo_ TEXT, ChangeType_ INTEGER, ProgramVersion_ TEXT,
  Comment_ TEXT);
CREATE TABLE ChangeHistory (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  HistoryID INTEGER NOT NULL, Status_ TEXT, ChangeInfo_ TEXT, User_ TEXT, Date_ TEXT,
  Time_ TEXT, ProgramVersion_ TEXT, Comment_ TEXT);
CREATE TABLE CurrentRec (HistoryID INTEGER PRIMARY KEY NOT NULL);
CREATE TABLE Metadata (LastModifiedISO8601 TEXT);
INSERT INTO Kestrune VALUES (1, 'S:\STAMM\');
INSERT INTO File VALUES (1, 1, 'KFM114.DAT', 48, 'Articles');
INSERT INTO History (ID, FileID, Key_, Status_, Action_, Comment_, User_, Stmver_) VALUES
  (1, 1, 'A1', 'changedonserver', '', 'First', 'bob', 1),
  (2, 1, 'A1', 'changedonserver', 'commit cad-error: 12', NULL, 'bob', 2),
  (3, 1, 'B2', 'changed', 'commit', 'first', 'eve', 3),
  (4, 1, 'C3', 'committed', 'done', 'It''s done', 'eve', 4);
INSERT INTO ChangeHistory (ID, HistoryID, Status_, Comment_) VALUES (1, 3, 'new', 'It''s done');
INSERT INTO CurrentRec VALUES (2), (3), (4);
