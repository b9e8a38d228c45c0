-- The demo company's database: a Czech wholesaler of office and household
-- goods ("Kancelář a domov s.r.o.") with its customers, product catalogue,
-- orders with their lines, and invoices. One text for SQLite and PostgreSQL
-- alike: only types and syntax both read the same way, dates as ISO text
-- (which SQLite compares correctly as text), money as numeric(12, 2), flags
-- as boolean. The sample rows get their keys from the data script; the
-- orders and order lines that the application adds get theirs from the
-- database: on SQLite an integer primary key numbers new rows, on PostgreSQL
-- the identity columns that postgresql.sql adds after the data.

create table kategorie (
  id integer primary key,
  nazev varchar(60) not null
);

-- foto holds the picture of the goods (bytea reads as a BLOB column on
-- SQLite too).
create table produkty (
  id integer primary key,
  kod varchar(20) not null unique,
  nazev varchar(100) not null,
  kategorie_id integer not null references kategorie (id),
  cena numeric(12, 2) not null,
  skladem integer not null,
  popis varchar(400),
  foto bytea
);

-- The customer number (id) is what a customer's account carries.
create table zakaznici (
  id integer primary key,
  nazev varchar(100) not null,
  ico varchar(8) not null,
  ulice varchar(100) not null,
  mesto varchar(60) not null,
  psc varchar(6) not null,
  email varchar(100) not null,
  telefon varchar(20) not null
);

create table stavy_objednavek (
  kod varchar(10) primary key,
  nazev varchar(30) not null,
  poradi integer not null
);

create table objednavky (
  id integer primary key,
  cislo varchar(20) not null unique,
  zakaznik_id integer not null references zakaznici (id),
  datum date not null,
  stav varchar(10) not null references stavy_objednavek (kod),
  celkem numeric(12, 2) not null,
  poznamka varchar(200)
);

create table polozky_objednavek (
  id integer primary key,
  objednavka_id integer not null references objednavky (id),
  produkt_id integer not null references produkty (id),
  mnozstvi integer not null,
  cena_za_kus numeric(12, 2) not null
);

create table faktury (
  id integer primary key,
  cislo varchar(20) not null unique,
  objednavka_id integer not null references objednavky (id),
  zakaznik_id integer not null references zakaznici (id),
  vystaveno date not null,
  splatnost date not null,
  castka numeric(12, 2) not null,
  zaplaceno boolean not null,
  dokument bytea  -- the invoice as a PDF document
);

create index objednavky_zakaznik on objednavky (zakaznik_id, datum);
-- The order lists read the newest first.
create index objednavky_datum on objednavky (datum, id);
create index polozky_objednavka on polozky_objednavek (objednavka_id);
create index faktury_zakaznik on faktury (zakaznik_id, vystaveno);
