-- The travel agency's tables and procedures the charter action relies on,
-- for PostgreSQL, and the action's own working tables (ACT_CHARTER_*),
-- which keep each web session's booking until its checkout. A real agency
-- database has many more columns; these are the ones the action reads or
-- writes, and the procedures behave as the action expects.

-- ---- the agency's catalogue ----

create table Adresar (
  IdAdresar serial primary key,
  Nazev varchar(50), Nazev2 varchar(50), Ulice varchar(40), PSC varchar(15), Obec varchar(50), STAT varchar(40),
  NazevK varchar(50), NazevK2 varchar(50), UliceK varchar(40), PSCK varchar(15), ObecK varchar(50), StatK varchar(40),
  DatNar timestamp, RodCislo varchar(15), Pas varchar(20), Tel1 varchar(25), Tel2 varchar(25), Email varchar(50),
  Titul varchar(20), Komunikace smallint, Odberatel smallint not null default 0, KOD varchar(10)
);

create table Zajezdy (
  IdZajezdy integer primary key,
  -- non-zero: the number of rooms or persons is the quantity of the
  -- component "12 Zájezd"
  typpocet smallint not null default 0,
  CPOL varchar(20) not null default '',
  nazev varchar(100) not null,
  podnazev varchar(100),
  TerminOd timestamp,
  TerminDo timestamp,
  DnyRezervace integer not null default 0,
  -- the address record of the boat's base
  idhotel integer references Adresar (IdAdresar)
);

create table Ubytovani (
  IdUbytovani integer primary key,
  nazev varchar(60) not null default ''
);

create table UbytovaniZajezdu (
  IdUbytovaniZajezdu serial primary key,
  IdZajezdy integer not null references Zajezdy (IdZajezdy),
  Ubytovani integer not null references Ubytovani (IdUbytovani)
);

-- Priced components: kind 0 belong to every trip, kind 1 to the trips whose
-- code begins with CZajezdu, others to their own trip (and accommodation,
-- when Ubytovani is set). KdeZobrazit 0 or 2: offered on the web.
create table SlozkyZajezdu (
  IdSlozkyZajezdu integer primary key,
  NAZEV varchar(60) not null,
  Popis varchar(255),
  CENA numeric(14, 4) not null default 0,
  MINHODNOTA double precision not null default 0,
  MAXHODNOTA double precision not null default 0,
  Druh smallint not null default 2,
  IdZajezdy integer references Zajezdy (IdZajezdy),
  Ubytovani integer references Ubytovani (IdUbytovani),
  KdeZobrazit smallint not null default 0,
  CZajezdu varchar(20) not null default ''
);

-- Transport lines; Kapacita: the seats each trip may fill on the line.
create table Linky (
  IdLinky integer primary key,
  CISLO varchar(20) not null,
  POPIS varchar(100) not null default '',
  -- 0 outward, 1 return
  Smer smallint not null,
  Kapacita integer not null default 0
);

-- The agency's own data per year; VarSymbolCK: how order numbers are made
-- (0 birth number, 1 trip code and start date, 2 none, 3 start and end day).
create table Firma (
  Rok integer primary key,
  VarSymbolCK smallint not null default 0,
  Firma varchar(50) not null default '',
  Ulice varchar(40), PSC varchar(15), Obec varchar(50), ICO varchar(8), DIC varchar(14),
  ucet integer
);

-- Company settings valid from a date on (PocMesic: the first month of the
-- fiscal year; ZalohaProcent: the deposit in percent of the price).
create table firemni_sazby (
  Typ varchar(20) not null,
  PlatnostOd timestamp not null,
  Hodnota double precision,
  primary key (Typ, PlatnostOd)
);

create table meny (
  idmeny integer primary key,
  nazev varchar(20) not null
);

create table kurz (
  mena integer not null references meny (idmeny),
  datum timestamp not null,
  kurzprodej numeric(12, 4) not null,
  primary key (mena, datum)
);

create table defbank (
  iddefbank integer primary key,
  nazev varchar(60), ucet varchar(40), kodbanky varchar(10), iban varchar(40), swift varchar(20)
);

-- Texts of extras: typ 0 obligatory, 1 optional, above 1 other texts.
create table textyxml (
  idtextyxml integer primary key,
  popis varchar(255) not null,
  cena numeric(14, 2) not null default 0,
  typ smallint not null default 0
);

-- ---- orders ----

create table POBJEDN (
  IdPObjednavky serial primary key,
  VYTVORENI timestamp not null default localtimestamp,
  CDOKL varchar(20),
  INTCIS varchar(20),
  NAZEV varchar(100),
  DATPRIJETI timestamp,
  DATVYRIZENI timestamp,
  FIRMA varchar(50), FIRMA2 varchar(50), TITUL varchar(20), ULICE varchar(40), PSC varchar(15), OBEC varchar(50),
  STAT varchar(40), ICO varchar(8), DIC varchar(14),
  IdAdresar integer references Adresar (IdAdresar),
  VYRIZENO smallint not null default 0,
  REZERVACE boolean not null default false,
  Druh smallint not null default 0,
  PlatbaZalohy timestamp,
  PlatbaDoplatku timestamp,
  forma smallint not null default 0,
  pozn text,
  Mena integer references meny (idmeny),
  CenaCelkem numeric(14, 2) not null default 0,
  Sleva numeric(14, 2) not null default 0,
  Zaloha numeric(14, 2) not null default 0,
  -- the web session that made the order; it may open the contract
  SessionID varchar(38)
);

create table POLPOBJ (
  IdPolPObj serial primary key,
  VYTVORENI timestamp not null default localtimestamp,
  IdPObjednavky integer not null references POBJEDN (IdPObjednavky),
  idzajezd integer references Zajezdy (IdZajezdy),
  IdUbytovaniZajezdu integer references UbytovaniZajezdu (IdUbytovaniZajezdu),
  IdSlozkyZajezdu integer references SlozkyZajezdu (IdSlozkyZajezdu),
  CISLO varchar(20),
  TEXT varchar(100),
  MNOZ numeric(12, 2) not null default 0,
  MJ varchar(10),
  CENAJEDN numeric(14, 4) not null default 0,
  CENA numeric(14, 2) not null default 0,
  Pocet integer
);

create table UcastZajezdu (
  IdUcastZajezdu serial primary key,
  VYTVORENI timestamp not null default localtimestamp,
  IdPObjednavky integer not null references POBJEDN (IdPObjednavky),
  IdZajezd integer references Zajezdy (IdZajezdy),
  IdUbytovaniZajezdu integer references UbytovaniZajezdu (IdUbytovaniZajezdu),
  IdAdresar integer references Adresar (IdAdresar),
  Prijmeni varchar(40), Jmeno varchar(30), TITUL varchar(20), ULICE varchar(40), PSC varchar(15), OBEC varchar(50),
  STAT varchar(40), TEL varchar(25), EMAIL varchar(50), PAS varchar(20), RODCISLO varchar(15),
  Osloveni varchar(20),
  DATNAR timestamp,
  NastMista integer,
  Dite smallint,
  IdLinkaTam integer references Linky (IdLinky), CisloLinkyTam varchar(20), PopisLinkyTam varchar(100),
  IdLinkaZpet integer references Linky (IdLinky), CisloLinkyZpet varchar(20), PopisLinkyZpet varchar(100)
);

-- The services a participant has ordered: transport (IdLinky) and the
-- order's components (IdSlozkyZajezdu).
create table SluzbyUcastnika (
  IdSluzbyUcastnika serial primary key,
  IdUcastZajezdu integer not null references UcastZajezdu (IdUcastZajezdu),
  IdLinky integer references Linky (IdLinky),
  IdSlozkyZajezdu integer references SlozkyZajezdu (IdSlozkyZajezdu),
  MNOZ numeric(12, 2)
);

-- Extras and texts attached to an order.
create table pripllode (
  idtextyxml integer not null references textyxml (idtextyxml),
  idpobjednavky integer not null references POBJEDN (IdPObjednavky),
  primary key (idtextyxml, idpobjednavky)
);

-- ---- the web sessions' bookings in progress ----

create table ACT_CHARTER_SLOZKY (
  SessionID varchar(38) not null,
  IdZajezdy integer not null,
  IdUbytovani integer not null,
  IdSlozkyZajezdu integer not null,
  AMOUNT numeric(12, 2) not null
);
create index act_charter_slozky_session on ACT_CHARTER_SLOZKY (SessionID);

create table ACT_CHARTER_POCETUBYT (
  SessionID varchar(38) not null,
  IdZajezdy integer not null,
  IdUbytovani integer not null,
  PocetUbyt integer not null
);
create index act_charter_pocetubyt_session on ACT_CHARTER_POCETUBYT (SessionID);

-- Filled by the application's participant forms; Objednavatel 1 marks the
-- orderer.
create table ACT_CHARTER_UCASTNICI (
  ID uuid primary key default gen_random_uuid(),
  SessionID varchar(38) not null,
  IdZajezdy integer not null,
  IdUbytovani integer not null,
  Objednavatel smallint not null default 0,
  Prijmeni varchar(40), Jmeno varchar(30), Titul varchar(20), Ulice varchar(40), Psc varchar(15), Mesto varchar(50),
  STAT varchar(40), DatNaroz timestamp, RodCislo varchar(15), CisCestDokl varchar(20), Telefon varchar(25),
  Email varchar(50), Komunikace smallint, Osloveni varchar(20), IdNastMista integer, Infant smallint
);
create index act_charter_ucastnici_session on ACT_CHARTER_UCASTNICI (SessionID);

create table ACT_CHARTER_UCASTNICI_DOPRAVA (
  ID uuid not null references ACT_CHARTER_UCASTNICI (ID) on delete cascade,
  IdLinky integer not null references Linky (IdLinky)
);

-- ---- procedures ----

-- Removes the session's stored quantities and counts of one trip and
-- accommodation.
create procedure ACT_CHARTER_up_ClearSession_2(SessID varchar(38), p_IdZajezdy integer, p_IdUbytovani integer)
language sql as $$
  delete from ACT_CHARTER_SLOZKY s
    where s.SessionID = SessID and s.IdZajezdy = p_IdZajezdy and s.IdUbytovani = p_IdUbytovani;
  delete from ACT_CHARTER_POCETUBYT p
    where p.SessionID = SessID and p.IdZajezdy = p_IdZajezdy and p.IdUbytovani = p_IdUbytovani;
$$;

-- Removes all the session's working data after its order.
create procedure ACT_CHARTER_up_ClearSession(SessID varchar(38))
language sql as $$
  delete from ACT_CHARTER_SLOZKY s where s.SessionID = SessID;
  delete from ACT_CHARTER_POCETUBYT p where p.SessionID = SessID;
  delete from ACT_CHARTER_UCASTNICI u where u.SessionID = SessID;
$$;

-- Volno: the seats of the line still free for the trip (its capacity less
-- the trip's participants travelling on it either way).
create procedure pobjedn_testdoprava(ID_Zajezd integer, ID_Linka integer, inout Volno integer)
language sql as $$
  select l.Kapacita - (select count(*) from UcastZajezdu u
                        where u.IdZajezd = ID_Zajezd and (u.IdLinkaTam = l.IdLinky or u.IdLinkaZpet = l.IdLinky))
    from Linky l where l.IdLinky = ID_Linka
  union all select 0
  limit 1;
$$;

-- HODNOTA: the newest setting of the type valid on the date, Null when none.
create procedure get_firemni_sazbu(DATUM timestamp, TYP varchar(20), inout HODNOTA double precision)
language sql as $$
  select (select s.Hodnota from firemni_sazby s where s.Typ = get_firemni_sazbu.TYP and s.PlatnostOd <= DATUM
           order by s.PlatnostOd desc limit 1);
$$;

-- Records the transport services of one participant.
create procedure up_ZapisSluzbyLinky(p_IdUcastZajezdu integer)
language sql as $$
  insert into SluzbyUcastnika (IdUcastZajezdu, IdLinky)
    select u.IdUcastZajezdu, l.IdLinky from UcastZajezdu u join Linky l on l.IdLinky in (u.IdLinkaTam, u.IdLinkaZpet)
      where u.IdUcastZajezdu = p_IdUcastZajezdu
      order by l.Smer;
$$;

-- Records the services of one participant from the session's working
-- tables: every component the booking holds with a quantity.
create procedure ACT_CHARTER_up_ZapisSluzby(p_IdUcastZajezdu integer, p_IdPObjednavky integer, p_IdZajezd integer,
                                            p_ID uuid)
language sql as $$
  insert into SluzbyUcastnika (IdUcastZajezdu, IdSlozkyZajezdu, MNOZ)
    select p_IdUcastZajezdu, s.IdSlozkyZajezdu, s.AMOUNT
      from ACT_CHARTER_UCASTNICI u
      join ACT_CHARTER_SLOZKY s on s.SessionID = u.SessionID and s.IdZajezdy = p_IdZajezd
      where u.ID = p_ID and s.AMOUNT > 0 and exists (select 1 from POBJEDN o where o.IdPObjednavky = p_IdPObjednavky)
      order by s.IdSlozkyZajezdu;
$$;

-- Completes a posted order: its total from its lines and the deposit of the
-- company's percentage valid on the order's date.
create procedure pobjedn_after_postCK(Id_PObjedn integer)
language sql as $$
  update POBJEDN o set
    CenaCelkem = coalesce((select sum(p.CENA) from POLPOBJ p where p.IdPObjednavky = o.IdPObjednavky), 0),
    Zaloha = round(coalesce((select sum(p.CENA) from POLPOBJ p where p.IdPObjednavky = o.IdPObjednavky), 0)
                   * coalesce((select s.Hodnota from firemni_sazby s where s.Typ = 'ZalohaProcent'
                                 and s.PlatnostOd <= o.DATPRIJETI order by s.PlatnostOd desc limit 1), 0)::numeric
                   / 100, 2)
    where o.IdPObjednavky = Id_PObjedn;
$$;
