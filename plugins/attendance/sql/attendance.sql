-- The payroll tables the attendance action reads and writes, for PostgreSQL.
-- A real payroll database has many more columns; these are the ones the
-- action relies on. Each group of a payroll row has its hand-entry mark
-- column (*_HM): 16 bytes for groups of more than 32 columns, else an
-- integer; bit k marks the group's column k as entered by hand.

create table stred (
  idstred integer primary key,
  nazev varchar(60) not null default ''
);

create table personal (
  idpersonal integer primary key,
  jmeno varchar(60) not null,
  oscislo varchar(20) not null default '',
  VykonPr smallint not null default 0,
  Poznamka text,
  stredisko integer not null references stred (idstred),
  aktivni smallint not null default 1
);

create table mzdy (
  GUID uuid primary key default gen_random_uuid(),
  IdPersonal integer not null references personal (idpersonal),
  Rok integer not null,
  Mesic integer not null,
  -- 2: open for entry on the web, 3: confirmed on the web
  stavmzdy integer not null default 2,
  UZIVATEL integer,
  -- group 1: hours
  HDovolena double precision not null default 0,
  HNoc1 double precision not null default 0,
  HOdpol1 double precision not null default 0,
  HOdprDny double precision not null default 0,
  HOdprHod double precision not null default 0,
  HOdprSvatek double precision not null default 0,
  HPrescas1 double precision not null default 0,
  HSoNe1 double precision not null default 0,
  HSoNe2 double precision not null default 0,
  MZDYHOD1_HM bytea not null default '\x00000000000000000000000000000000',
  -- group 2: leave
  HNeplacVolno double precision not null default 0,
  HPlacVolno double precision not null default 0,
  MZDYHOD2_HM integer not null default 0,
  -- group 3: basic pay and bonuses
  MimOdmena integer not null default 0,
  OsobPripl integer not null default 0,
  OstatniOdm integer not null default 0,
  Premie integer not null default 0,
  VykonOdmen integer not null default 0,
  Zaklad integer not null default 0,
  MZDYZKOD_HM bytea not null default '\x00000000000000000000000000000000',
  -- group 5: agreements
  DohodaCinnost integer not null default 0,
  DohodaPrace integer not null default 0,
  MZDYOST_HM bytea not null default '\x00000000000000000000000000000000',
  -- group 6: compensations
  CestNahrDo integer not null default 0,
  NahrVlVec integer not null default 0,
  MZDYNMMM_HM integer not null default 0,
  -- group 8: deductions
  Odbory integer not null default 0,
  PodnikPohl integer not null default 0,
  Zaloha integer not null default 0,
  MZDYSRAZ_HM bytea not null default '\x00000000000000000000000000000000',
  unique (IdPersonal, Rok, Mesic)
);

create index mzdy_stav on mzdy (stavmzdy);
