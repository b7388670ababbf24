-- The new message store (mail.004). The build makes the empty template from
-- this file; f_id is the database's own id, assigned when a row gives NULL.
CREATE TABLE t_emails (
  f_id INTEGER PRIMARY KEY,
  f_uidl TEXT,
  f_subject TEXT,
  f_from TEXT,
  f_to TEXT,
  f_cc TEXT,
  f_bcc TEXT,
  f_date INTEGER,
  f_size INTEGER,
  f_folderid INTEGER,
  f_read INTEGER,
  f_attachmentcount INTEGER,
  f_history TEXT,
  f_tag TEXT,
  f_hasbody INTEGER,
  f_deleted INTEGER,
  f_mimetext BLOB
);
